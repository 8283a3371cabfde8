#pragma once

#include <functional>
#include <optional>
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

// What a page gives its links: the anchors' hrefs, as anchor_hrefs gives them, and the decoded
// href of its first HTML `base` element that has one, which sets the base of every relative
// link of the page, also of the anchors before it.
struct PageLinks {
    std::vector<std::string> hrefs;
    std::optional<std::string> base_href;
};
PageLinks page_links(std::string_view html);

// Tokenizes a page as a browser would, steered by the content model, and reports the href
// of every `a` start tag as soon as the tag ends; the first base href is kept on the way.
class HtmlAnchorScanner final : private HtmlTokenSink {
  public:
    explicit HtmlAnchorScanner(const std::function<void(std::string_view)>& on_href);
    void scan(std::string_view html);
    // The href of the first HTML `base` element that has one, once scanned that far.
    const std::optional<std::string>& base_href() const { return _base_href; }

  private:
    void on_start_tag(const HtmlStartTag& tag) override;
    void on_end_tag(const HtmlEndTag& tag) override;
    // At the first `base` start tag with an href: keeps the href when it is an HTML element.
    void note_base(const HtmlStartTag& tag);
    void on_characters(std::string_view) override {}
    void on_comment(std::string_view) override {}
    void on_doctype(const HtmlDoctype&) override {}
    void on_end_of_file() override {}

    const std::function<void(std::string_view)>& _on_href;
    HtmlTokenizer _tokenizer;
    HtmlContentModel _model;
    std::optional<std::string> _base_href;
};

}  // namespace tarvilon
