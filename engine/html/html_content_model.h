#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/html_tag_names.h"
#include "html/html_tokenizer.h"
#include "html/html_tokens.h"

namespace tarvilon {

// Stands in for the tree builder where it steers the tokenizer: which start tags switch it to
// RCDATA, RAWTEXT, script data or PLAINTEXT, and whether the current node is in SVG or MathML
// content (where those tags switch nothing and CDATA sections open). Only the foreign
// elements are kept, as a stack of runs; HTML elements inside an integration point are only
// counted; of the HTML elements outside, only those whose end tags can close foreign content
// are kept (a bounded list). Scope rules and implied end tags are not modelled.
class HtmlContentModel {
  public:
    HtmlContentModel() = default;
    HtmlContentModel(const HtmlContentModel&) = delete;  // frames point into _names
    HtmlContentModel& operator=(const HtmlContentModel&) = delete;

    // Follows one start tag; returns the state the tokenizer must continue in, if it changes.
    std::optional<HtmlTextState> on_start_tag(const HtmlStartTag& tag) {
        return on_start_tag(tag, tag_number(tag.name));
    }
    void on_end_tag(const HtmlEndTag& tag) { on_end_tag(tag, tag_number(tag.name)); }
    // The same for a caller that has numbered the name already.
    std::optional<HtmlTextState> on_start_tag(const HtmlStartTag& tag, TagNumber number);
    void on_end_tag(const HtmlEndTag& tag, TagNumber number);
    // True when "<![CDATA[" opens a CDATA section here. Inline: asked after every tag.
    bool allows_cdata() const {
        if (_frames.empty()) return false;
        const Frame& top = _frames.back();
        return top.kind == Kind::plain || top.html_depth == 0;
    }
    // False for a tag that cannot change anything while no SVG or MathML element is open (it
    // would only be looked up and left); true for the others and for a few more like them.
    // Asked for every tag before anything else is done with it, so it only looks at the first
    // letter and the length.
    static bool may_matter_outside_foreign_content(std::string_view name, bool end_tag) {
        return sieve_holds(end_tag ? SIEVE.end_tags : SIEVE.start_tags, name);
    }
    // How many "<svg" and "<math" `text` holds, in any case: at least the number of svg and math
    // start tags it gives. Once that many were met and none is open, foreign content never
    // opens again.
    static std::size_t foreign_content_openers(std::string_view text);
    // Whether `tag` is one of those. Inline: asked for every start tag.
    static bool opens_foreign_content(TagNumber tag) { return tag == SVG_TAG || tag == MATH_TAG; }
    static constexpr TagNumber SVG_TAG = known_tag_number("svg"),
                               MATH_TAG = known_tag_number("math");
    // may_matter_outside_foreign_content once foreign content never opens again: only the start
    // tags that switch the text state (open HTML elements are followed only for closing foreign
    // content).
    static bool may_matter_without_foreign_content(std::string_view name, bool end_tag) {
        return !end_tag && sieve_holds(SIEVE.text_state_tags, name);
    }
    bool in_foreign_content() const { return !_frames.empty(); }
    // Whether on_start_tag reads that attribute; it never looks at the others.
    static bool reads_attribute(std::string_view tag_name, std::string_view attribute_name);
    // Whether `tag`, met now, is an HTML element rather than one of SVG or MathML content
    // (for a tag that does not break out of foreign content).
    bool in_html_rules_for_start_tag(const HtmlStartTag& tag) const;

    // At least the number of HTML elements whose end tag can close foreign content.
    static constexpr std::size_t MAX_CLOSERS = 64;

  private:
    // For each first letter, a bit for each length of the names that may matter.
    using FirstLetterAndLength = std::array<std::uint32_t, 26>;
    struct TagNameSieve {
        FirstLetterAndLength start_tags, end_tags, text_state_tags;
    };
    static const TagNameSieve SIEVE;
    static bool sieve_holds(const FirstLetterAndLength& sieve, std::string_view name) {
        if (name.empty() || name.size() >= 32) return false;
        const auto first = static_cast<unsigned char>(name[0] - 'a');
        if (first >= 26) return false;
        return ((sieve[first] >> name.size()) & 1) != 0;
    }

    enum class Namespace : std::uint8_t { svg, mathml };
    enum class Kind : std::uint8_t { plain, html_integration_point, mathml_text_integration_point };
    // Each open name, with the index of the topmost frame of that name.
    using Names = std::map<std::string, std::int32_t, std::less<>>;
    struct Frame {
        Names::iterator name;
        Namespace ns;
        Kind kind;
        std::uint32_t repeat = 1;      // equal plain frames nested directly in each other
        std::uint32_t html_depth = 0;  // open HTML elements counted inside an integration point
        // Indexes below this frame, or -1: the next frame of the same name, and the nearest
        // frame that stops an end tag's search (an integration point with HTML elements open
        // in it). Only the top frame changes, so these stay right while the frame is open.
        std::int32_t same_name_below = -1;
        std::int32_t barrier_below = -1;
        const std::string& name_string() const { return name->first; }
        bool is_barrier() const { return kind != Kind::plain && html_depth > 0; }
    };

    void push(const HtmlStartTag& tag, Namespace ns);
    void drop_top_frame();
    void pop_one();
    void pop_to_html_boundary();
    static constexpr std::size_t NOT_OPEN = static_cast<std::size_t>(-1);
    // Erases [from, to) of _open_html.
    void forget_open_html(std::size_t from, std::size_t to);
    std::size_t topmost_open_html(int closer) const;  // an index into _open_html, or NOT_OPEN
    bool close_html(int closer);                      // false when none is open
    void close_formatting(int closer);

    std::vector<Frame> _frames;
    Names _names;
    std::uint32_t _overflow = 0;
    // Open HTML elements outside foreign content, as indexes into HTML_CLOSERS: only the
    // ones whose end tag can close foreign content around it are kept.
    std::vector<std::uint8_t> _open_html;  // pushes past the depth limit, matched by any end tag
    // How many of each are in _open_html: most searches find none.
    std::array<std::uint16_t, MAX_CLOSERS> _open_count{};
};

}  // namespace tarvilon
