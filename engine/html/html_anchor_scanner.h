#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "html/html_content_model.h"
#include "html/html_tokenizer.h"
#include "html/html_tokens.h"

namespace tarvilon {

// Calls `on_href` with the decoded href value of every `a` start tag that carries an href
// attribute, in document order, as an HTML5 tokenizer produces them. `html` is UTF-8; bytes
// that are not UTF-8 read as U+FFFD.
void for_each_anchor_href(std::string_view html,
                          const std::function<void(std::string_view)>& on_href);

// The same hrefs, collected in document order.
std::vector<std::string> anchor_hrefs(std::string_view html);

// Tokenizes a page as a browser would, steered by the content model, and reports the href
// of every `a` start tag as soon as the tag ends.
class HtmlAnchorScanner final : private HtmlTokenSink {
  public:
    explicit HtmlAnchorScanner(const std::function<void(std::string_view)>& on_href);
    void scan(std::string_view html);

  private:
    void on_start_tag(const HtmlStartTag& tag) override;
    void on_end_tag(const HtmlEndTag& tag) override;
    void on_characters(std::string_view) override {}
    void on_comment(std::string_view) override {}
    void on_doctype(const HtmlDoctype&) override {}
    void on_end_of_file() override {}

    const std::function<void(std::string_view)>& _on_href;
    HtmlTokenizer _tokenizer;
    HtmlContentModel _model;
};

}  // namespace tarvilon
