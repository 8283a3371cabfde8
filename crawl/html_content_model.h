#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "html_tokenizer.h"
#include "html_tokens.h"

namespace tarvilon {

// Stands in for the tree builder where it steers the tokenizer: which start tags switch it to
// RCDATA, RAWTEXT, script data or PLAINTEXT, and whether the current node is in SVG or MathML
// content (where those tags switch nothing and CDATA sections open). Only the foreign
// elements are kept, as a stack of runs; HTML elements inside an integration point are only
// counted; of the HTML elements outside, only those whose end tags can close foreign content
// are kept (a bounded list). Scope rules and implied end tags are not modelled.
class HtmlContentModel {
  public:
    // Follows one start tag; returns the state the tokenizer must continue in, if it changes.
    std::optional<HtmlTextState> on_start_tag(const HtmlStartTag& tag);
    void on_end_tag(const HtmlEndTag& tag);
    // True when "<![CDATA[" opens a CDATA section here.
    bool allows_cdata() const;

  private:
    enum class Namespace : std::uint8_t { svg, mathml };
    enum class Kind : std::uint8_t { plain, html_integration_point, mathml_text_integration_point };
    struct Frame {
        std::string name;
        Namespace ns;
        Kind kind;
        std::uint32_t repeat = 1;      // equal plain frames nested directly in each other
        std::uint32_t html_depth = 0;  // open HTML elements counted inside an integration point
    };

    bool in_html_rules_for_start_tag(const HtmlStartTag& tag) const;
    void push(const HtmlStartTag& tag, Namespace ns);
    void pop_one();
    void pop_to_html_boundary();
    bool close_html(int closer);  // false when none is open
    void close_formatting(int closer);

    std::vector<Frame> frames_;
    std::uint32_t overflow_ = 0;
    // Open HTML elements outside foreign content, as indexes into HTML_CLOSERS: only the
    // ones whose end tag can close foreign content around it are kept.
    std::vector<std::uint8_t> open_html_;  // pushes past the depth limit, matched by any end tag
};

}  // namespace tarvilon
