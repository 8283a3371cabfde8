/*
 * Follows start and end tags to tell the tokenizer which text state comes next and whether a CDATA
 * section may open. frames_ is the stack of open SVG and MathML elements; while it is empty, HTML
 * rules apply. An integration point on top brings those rules back and counts the HTML elements
 * opened inside it. Tags must arrive in document order with lowercase names, since on_end_tag
 * undoes what on_start_tag pushed or counted.
 */
#include "html_content_model.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tarvilon {

namespace {

using namespace std::string_view_literals;

// Nesting deeper than this in SVG or MathML is only counted.
constexpr std::size_t MAX_FRAMES = 4096;

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Start tags that end SVG and MathML content.
constexpr std::array BREAKOUT_START_TAGS = {
    "b"sv,    "big"sv,  "blockquote"sv, "body"sv,   "br"sv,     "center"sv, "code"sv, "dd"sv,
    "div"sv,  "dl"sv,   "dt"sv,         "em"sv,     "embed"sv,  "h1"sv,     "h2"sv,   "h3"sv,
    "h4"sv,   "h5"sv,   "h6"sv,         "head"sv,   "hr"sv,     "i"sv,      "img"sv,  "li"sv,
    "listing"sv, "menu"sv, "meta"sv,    "nobr"sv,   "ol"sv,     "p"sv,      "pre"sv,  "ruby"sv,
    "s"sv,    "small"sv, "span"sv,      "strong"sv, "strike"sv, "sub"sv,    "sup"sv,  "table"sv,
    "tt"sv,   "u"sv,    "ul"sv,         "var"sv,
};

// End tags of HTML elements that, when open around foreign content, close it with them.
constexpr std::array HTML_CLOSING_END_TAGS = {
    "a"sv,       "address"sv, "article"sv, "aside"sv,  "b"sv,       "blockquote"sv, "button"sv,
    "caption"sv, "center"sv,  "code"sv,    "dd"sv,     "details"sv, "dialog"sv,     "div"sv,
    "dl"sv,      "dt"sv,      "em"sv,      "fieldset"sv, "figcaption"sv, "figure"sv, "footer"sv,
    "form"sv,    "h1"sv,      "h2"sv,      "h3"sv,     "h4"sv,      "h5"sv,         "h6"sv,
    "header"sv,  "i"sv,       "label"sv,   "li"sv,     "main"sv,    "nav"sv,        "ol"sv,
    "pre"sv,     "section"sv, "small"sv,   "span"sv,   "strong"sv,  "table"sv,      "tbody"sv,
    "td"sv,      "tfoot"sv,   "th"sv,      "thead"sv,  "tr"sv,      "u"sv,          "ul"sv,
};

// These have no end tag, so counting them in html_depth would leave the count too high.
constexpr std::array VOID_ELEMENTS = {
    "area"sv, "base"sv, "br"sv, "col"sv, "embed"sv, "hr"sv, "img"sv, "input"sv, "keygen"sv,
    "link"sv, "meta"sv, "param"sv, "source"sv, "track"sv, "wbr"sv,
};

// Only the first argument is folded; the second must already be lowercase.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        if (c != lower[i]) return false;
    }
    return true;
}

// A font tag breaks out only with a color, face or size attribute; otherwise it stays a foreign
// element.
bool is_breakout(const HtmlStartTag& tag) {
    if (one_of(tag.name, BREAKOUT_START_TAGS)) return true;
    return tag.name == "font" &&
           (tag.find("color") || tag.find("face") || tag.find("size"));
}

std::optional<HtmlTextState> text_state_for(std::string_view name) {
    if (name == "title" || name == "textarea") return HtmlTextState::rcdata;
    if (name == "style" || name == "xmp" || name == "iframe" || name == "noembed" ||
        name == "noframes")
        return HtmlTextState::rawtext;
    if (name == "script") return HtmlTextState::script_data;
    if (name == "plaintext") return HtmlTextState::plaintext;
    return std::nullopt;
}

}  // namespace

// An integration point is itself a foreign element: CDATA opens directly inside desc, but no
// longer once a p is open within it.
bool HtmlContentModel::allows_cdata() const {
    if (frames_.empty()) return false;
    const Frame& top = frames_.back();
    return top.kind == Kind::plain || top.html_depth == 0;
}

bool HtmlContentModel::in_html_rules_for_start_tag(const HtmlStartTag& tag) const {
    if (frames_.empty()) return true;
    const Frame& top = frames_.back();
    switch (top.kind) {
        case Kind::html_integration_point: return true;
        case Kind::mathml_text_integration_point:
            // Directly inside mi or mtext these two names remain MathML elements; below an HTML
            // element they follow HTML rules like other tags.
            return top.html_depth > 0 || (tag.name != "mglyph" && tag.name != "malignmark");
        case Kind::plain: return false;
    }
    return false;
}

void HtmlContentModel::push(const HtmlStartTag& tag, Namespace ns) {
    Kind kind = Kind::plain;
    if (ns == Namespace::svg) {
        if (tag.name == "foreignobject" || tag.name == "desc" || tag.name == "title")
            kind = Kind::html_integration_point;
    } else if (tag.name == "mi" || tag.name == "mo" || tag.name == "mn" || tag.name == "ms" ||
               tag.name == "mtext") {
        kind = Kind::mathml_text_integration_point;
    } else if (tag.name == "annotation-xml") {
        const HtmlAttribute* encoding = tag.find("encoding");
        if (encoding && (equals_ignoring_ascii_case(encoding->value, "text/html") ||
                         equals_ignoring_ascii_case(encoding->value, "application/xhtml+xml")))
            kind = Kind::html_integration_point;
    }
    // Directly nested equal elements share a frame: three g in a row make one with repeat 3.
    // Integration points are not merged, because each needs its own html_depth.
    if (kind == Kind::plain && !frames_.empty()) {
        Frame& top = frames_.back();
        if (top.kind == Kind::plain && top.ns == ns && top.name == tag.name) {
            ++top.repeat;
            return;
        }
    }
    // Past the limit the element's name and kind are lost, and the top frame goes on deciding the
    // rules.
    if (frames_.size() >= MAX_FRAMES) {
        ++overflow_;
        return;
    }
    frames_.push_back(Frame{std::string(tag.name), ns, kind});
}

void HtmlContentModel::pop_one() {
    // Elements past the limit are the innermost, so they close first.
    if (overflow_ > 0) {
        --overflow_;
        return;
    }
    if (frames_.empty()) return;
    if (--frames_.back().repeat == 0) frames_.pop_back();
}

void HtmlContentModel::pop_to_html_boundary() {
    // The uncounted elements lie deeper than the frames, so they go with them.
    overflow_ = 0;
    while (!frames_.empty() && frames_.back().kind == Kind::plain) frames_.pop_back();
}

std::optional<HtmlTextState> HtmlContentModel::on_start_tag(const HtmlStartTag& tag) {
    if (!frames_.empty() && !in_html_rules_for_start_tag(tag)) {
        const Frame& top = frames_.back();
        // A div inside svg closes the foreign elements up to the nearest integration point, or all
        // of them, and is then handled by the HTML rules below.
        if (is_breakout(tag)) {
            pop_to_html_boundary();
        } else {
            // The slash counts in foreign content, where a self-closing path opens nothing; the
            // HTML count below ignores it.
            if (tag.self_closing) return std::nullopt;
            // A child takes its parent's namespace, except for svg directly inside annotation-xml,
            // which starts SVG content.
            const bool svg_in_annotation = tag.name == "svg" && top.ns == Namespace::mathml &&
                                           top.name == "annotation-xml";
            push(tag, svg_in_annotation ? Namespace::svg : top.ns);
            return std::nullopt;
        }
    }
    // HTML rules: outside foreign content, or at an integration point.
    if (tag.name == "svg" || tag.name == "math") {
        if (!tag.self_closing) push(tag, tag.name == "svg" ? Namespace::svg : Namespace::mathml);
        return std::nullopt;
    }
    if (!frames_.empty() && !one_of(tag.name, VOID_ELEMENTS)) ++frames_.back().html_depth;
    return text_state_for(tag.name);
}

void HtmlContentModel::on_end_tag(const HtmlEndTag& tag) {
    if (frames_.empty()) return;
    Frame& top = frames_.back();
    if (top.kind != Kind::plain && top.html_depth > 0) {
        // An HTML element inside the integration point closes.
        if (tag.name != top.name) --top.html_depth;
        return;
    }
    // These two end tags break out of foreign content just as the listed start tags do.
    if (tag.name == "br" || tag.name == "p") {
        pop_to_html_boundary();
        return;
    }
    if (overflow_ > 0) {
        --overflow_;
        return;
    }
    // Walk down to the nearest element of that name, stopping where HTML elements lie between.
    for (std::size_t i = frames_.size(); i-- > 0;) {
        Frame& f = frames_[i];
        if (f.name == tag.name) {
            // Elements left open inside the match close with it, and then a single repeat is taken
            // off: after g, g, path, an end tag g drops path and leaves one g.
            frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(i) + 1, frames_.end());
            pop_one();
            return;
        }
        // HTML elements lie between, so the tag can only belong to one of them. With svg,
        // foreignobject, div, svg, g open, an end tag div drops the inner svg and g and lowers
        // foreignobject's count from 1 to 0; a name outside the list is ignored.
        if (f.kind != Kind::plain && f.html_depth > 0) {
            if (one_of(tag.name, HTML_CLOSING_END_TAGS)) {
                frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(i) + 1, frames_.end());
                --f.html_depth;
            }
            return;
        }
    }
    // No frame took the tag, so it is treated as closing an HTML element around the foreign
    // content: with div, svg, g open, an end tag div empties the stack. overflow_ is already 0
    // here.
    if (one_of(tag.name, HTML_CLOSING_END_TAGS)) frames_.clear();
}

}  // namespace tarvilon
