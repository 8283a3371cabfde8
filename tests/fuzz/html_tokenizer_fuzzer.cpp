// Feeds arbitrary bytes to the tokenizer in every start state and to the anchor scanner.
// Beyond not crashing: every text handed out must be UTF-8, whatever the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/html_anchor_scanner.h"
#include "html/html_utf8.h"

namespace {

using tarvilon::HtmlDoctype;
using tarvilon::HtmlEndTag;
using tarvilon::HtmlStartTag;

void check(std::string_view text) {
    // A CR can only come from a reference such as &#13;, which keeps it; the rest is UTF-8.
    std::string copy(text);
    for (char& c : copy)
        if (c == '\r') c = 'x';
    if (!tarvilon::is_clean_input_text(copy)) std::abort();
}

class CheckingSink final : public tarvilon::HtmlTokenSink {
  public:
    void on_start_tag(const HtmlStartTag& tag) override {
        check(tag.name);
        for (const auto& a : tag.attributes) {
            check(a.name);
            check(a.value);
        }
    }
    void on_end_tag(const HtmlEndTag& tag) override { check(tag.name); }
    void on_characters(std::string_view text) override {
        if (text.empty()) std::abort();
        check(text);
    }
    void on_comment(std::string_view text) override { check(text); }
    void on_doctype(const HtmlDoctype& d) override {
        if (d.name) check(*d.name);
        if (d.public_id) check(*d.public_id);
        if (d.system_id) check(*d.system_id);
    }
    void on_end_of_file() override { ++ends; }
    int ends = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto mode = data[0];
    const std::string_view html(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckingSink sink;
    tarvilon::HtmlTokenizer tokenizer(sink, {.emit_characters = (mode & 8) == 0});
    tokenizer.switch_to(static_cast<tarvilon::HtmlTextState>((mode & 7) % 6));
    if (mode & 16) tokenizer.set_last_start_tag("script");
    tokenizer.set_cdata_allowed((mode & 32) != 0);
    tokenizer.run(html);
    if (sink.ends != 1) std::abort();
    tarvilon::for_each_anchor_href(html, [](std::string_view href) { check(href); });
    return 0;
}
