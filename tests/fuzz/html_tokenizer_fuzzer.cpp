// Feeds arbitrary bytes to the tokenizer in every start state and to the anchor scanner.
// Beyond not crashing: every text handed out must be UTF-8, whatever the input; a tokenizer
// that leaves out the attributes nobody reads, or turns away the tags nobody reads, must give
// the same tokens otherwise; and the anchor scanner, which turns away the tags that cannot
// matter outside SVG and MathML, must find what a scan that looks at every tag finds. Reading
// the anchors' texts finds the same anchors; each text is collapsed and at most 200 code points
// and "…"; a refresh's content, read from the whole input, never fails to parse or give a delay,
// and its address is a piece of the content.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "html/anchor_text.h"
#include "html/declarative_refresh.h"
#include "html/html_anchor_scanner.h"
#include "html/html_content_model.h"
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

void check_anchor_text(std::string_view text) {
    check(text);
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) std::abort();
    std::size_t code_points = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\0') std::abort();
        if (c == ' ' && text[i + 1] == ' ') std::abort();
        code_points += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    const std::string_view ellipsis = "\u2026";
    const bool cut = code_points == tarvilon::ANCHOR_TEXT_MAX_CODE_POINTS + 1;
    if (code_points > tarvilon::ANCHOR_TEXT_MAX_CODE_POINTS + 1 ||
        (cut && !text.ends_with(ellipsis)))
        std::abort();
}

void check_refresh(std::string_view content) {
    const auto refresh = tarvilon::parse_declarative_refresh(content);
    if (!refresh || !refresh->url) return;
    if (content.find(*refresh->url) == std::string_view::npos) std::abort();
}

bool wants_even_named(std::string_view, std::string_view attribute_name) {
    return attribute_name.size() % 2 == 0;
}

bool wants_even_tag(std::string_view name, bool) { return name.size() % 2 == 0; }

// Checks every text and writes the tokens down, each text with its length; with `filter`,
// without the attributes wants_even_named does not want; with `drop_odd_tags`, without the tags
// wants_even_tag does not want.
class CheckingSink final : public tarvilon::HtmlTokenSink {
  public:
    explicit CheckingSink(bool filter, bool drop_odd_tags = false)
        : _filter(filter), _drop_odd_tags(drop_odd_tags) {}
    void on_start_tag(const HtmlStartTag& tag) override {
        if (_drop_odd_tags && !wants_even_tag(tag.name, false)) return;
        write('S', tag.name);
        for (const auto& a : tag.attributes) {
            if (_filter && !wants_even_named(tag.name, a.name)) continue;
            write('N', a.name);
            write('V', a.value);
        }
        if (tag.self_closing) log += '/';
    }
    void on_end_tag(const HtmlEndTag& tag) override {
        if (_drop_odd_tags && !wants_even_tag(tag.name, true)) return;
        write('E', tag.name);
    }
    void on_characters(std::string_view text) override {
        if (text.empty()) std::abort();
        write('T', text);
    }
    void on_comment(std::string_view text) override { write('C', text); }
    void on_doctype(const HtmlDoctype& d) override {
        if (d.name) write('D', *d.name);
        if (d.public_id) write('P', *d.public_id);
        if (d.system_id) write('Y', *d.system_id);
        log += d.force_quirks ? 'q' : '-';
    }
    void on_end_of_file() override { ++ends; }
    int ends = 0;
    std::string log;

  private:
    void write(char kind, std::string_view text) {
        check(text);
        log += kind;
        log += std::to_string(text.size());
        log += ':';
        log += text;
    }
    bool _filter;
    bool _drop_odd_tags;
};

// The anchor scan as it would be without turning tags away: every tag through the content
// model.
class EveryTagScanner final : public tarvilon::HtmlTokenSink {
  public:
    std::vector<std::string> hrefs;
    tarvilon::HtmlTokenizer tokenizer{*this, {.emit_characters = false}};
    void on_start_tag(const HtmlStartTag& tag) override {
        if (const auto state = _model.on_start_tag(tag)) tokenizer.switch_to(*state);
        tokenizer.set_cdata_allowed(_model.allows_cdata());
        if (tag.name == "a")
            if (const tarvilon::HtmlAttribute* href = tag.find("href"))
                hrefs.emplace_back(href->value);
    }
    void on_end_tag(const HtmlEndTag& tag) override {
        _model.on_end_tag(tag);
        tokenizer.set_cdata_allowed(_model.allows_cdata());
    }
    void on_characters(std::string_view) override {}
    void on_comment(std::string_view) override {}
    void on_doctype(const HtmlDoctype&) override {}
    void on_end_of_file() override {}

  private:
    tarvilon::HtmlContentModel _model;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto mode = data[0];
    const std::string_view html(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto tokens = [&](bool some_attributes) {
        CheckingSink sink(!some_attributes);
        tarvilon::HtmlTokenizer tokenizer(
            sink, {.emit_characters = (mode & 8) == 0,
                   .wants_attribute = some_attributes ? wants_even_named : nullptr});
        tokenizer.switch_to(static_cast<tarvilon::HtmlTextState>((mode & 7) % 6));
        if (mode & 16) tokenizer.set_last_start_tag("script");
        tokenizer.set_cdata_allowed((mode & 32) != 0);
        tokenizer.run(html);
        if (sink.ends != 1) std::abort();
        return sink.log;
    };
    const std::string all_tokens = tokens(false);
    if (all_tokens != tokens(true)) std::abort();
    {
        CheckingSink every(false, true);
        tarvilon::HtmlTokenizer full(every, {.emit_characters = (mode & 8) == 0});
        CheckingSink even(false);
        tarvilon::HtmlTokenizer filtered(
            even, {.emit_characters = (mode & 8) == 0, .wants_tag = wants_even_tag});
        filtered.set_tags_filtered(true);
        for (tarvilon::HtmlTokenizer* t : {&full, &filtered}) {
            t->switch_to(static_cast<tarvilon::HtmlTextState>((mode & 7) % 6));
            if (mode & 16) t->set_last_start_tag("script");
            t->set_cdata_allowed((mode & 32) != 0);
        }
        full.run(html);
        filtered.run(html);
        if (every.log != even.log) std::abort();
    }
    std::vector<std::string> hrefs;
    tarvilon::for_each_anchor_href(html, [&](std::string_view href) {
        check(href);
        hrefs.emplace_back(href);
    });
    // The base href comes from the same pass and leaves the anchors as they were.
    const tarvilon::PageLinks links = tarvilon::page_links(html);
    if (links.href_list(html) != hrefs) std::abort();
    EveryTagScanner every_tag;
    every_tag.tokenizer.run(html);
    if (every_tag.hrefs != hrefs) std::abort();
    if (links.base_href) check(*links.base_href);
    std::vector<std::string> anchored, texts;
    tarvilon::for_each_anchor(html, [&](const tarvilon::ScannedAnchor& a) {
        check_anchor_text(a.text);
        anchored.emplace_back(a.href);
        texts.emplace_back(a.text);
    });
    if (anchored != hrefs || links.texts.size() != texts.size() || links.size() != hrefs.size())
        std::abort();
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (links.text(i, html) != texts[i]) std::abort();
    check_refresh(html);
    if (links.refresh && links.refresh->url) check(*links.refresh->url);
    return 0;
}
