#pragma once

#include <functional>
#include <string_view>

#include "html_content_model.h"
#include "html_tokenizer.h"
#include "html_tokens.h"

namespace tarvilon {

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

    const std::function<void(std::string_view)>& on_href_;
    HtmlTokenizer tokenizer_;
    HtmlContentModel model_;
};

}  // namespace tarvilon
