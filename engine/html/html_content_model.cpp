#include "html/html_content_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>
#include <utility>

#include "base/ascii_text.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace tarvilon {

namespace {

using namespace std::string_view_literals;

// Nesting deeper than this in SVG or MathML is only counted.
constexpr std::size_t MAX_FRAMES = 4096;
// Open HTML elements deeper than this are forgotten, oldest first.
constexpr std::size_t MAX_OPEN_HTML = 256;

template <std::size_t N>
constexpr bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Start tags that end SVG and MathML content.
constexpr std::array BREAKOUT_START_TAGS = {
    "b"sv,       "big"sv,   "blockquote"sv, "body"sv,   "br"sv,     "center"sv, "code"sv, "dd"sv,
    "div"sv,     "dl"sv,    "dt"sv,         "em"sv,     "embed"sv,  "h1"sv,     "h2"sv,   "h3"sv,
    "h4"sv,      "h5"sv,    "h6"sv,         "head"sv,   "hr"sv,     "i"sv,      "img"sv,  "li"sv,
    "listing"sv, "menu"sv,  "meta"sv,       "nobr"sv,   "ol"sv,     "p"sv,      "pre"sv,  "ruby"sv,
    "s"sv,       "small"sv, "span"sv,       "strong"sv, "strike"sv, "sub"sv,    "sup"sv,  "table"sv,
    "tt"sv,      "u"sv,     "ul"sv,         "var"sv,
};

// HTML elements whose end tag, while one is open around foreign content, closes it too.
constexpr std::array HTML_CLOSERS = {
    "a"sv,      "address"sv, "article"sv,  "aside"sv,      "b"sv,       "big"sv,     "blockquote"sv,
    "button"sv, "center"sv,  "code"sv,     "dd"sv,         "details"sv, "div"sv,     "dl"sv,
    "dt"sv,     "em"sv,      "fieldset"sv, "figcaption"sv, "figure"sv,  "font"sv,    "footer"sv,
    "form"sv,   "h1"sv,      "h2"sv,       "h3"sv,         "h4"sv,      "h5"sv,      "h6"sv,
    "header"sv, "i"sv,       "label"sv,    "li"sv,         "main"sv,    "nav"sv,     "nobr"sv,
    "ol"sv,     "pre"sv,     "s"sv,        "section"sv,    "small"sv,   "span"sv,    "strike"sv,
    "strong"sv, "tt"sv,      "u"sv,        "ul"sv,         "table"sv,   "caption"sv, "tbody"sv,
    "thead"sv,  "tfoot"sv,   "tr"sv,       "td"sv,         "th"sv,
};

static_assert(HTML_CLOSERS.size() <= HtmlContentModel::MAX_CLOSERS);

constexpr std::array PHRASING_CLOSERS = {
    "a"sv,    "b"sv, "big"sv,   "code"sv, "em"sv,     "font"sv,   "i"sv,  "label"sv,
    "nobr"sv, "s"sv, "small"sv, "span"sv, "strike"sv, "strong"sv, "tt"sv, "u"sv,
};

constexpr std::array VOID_ELEMENTS = {
    "area"sv,   "base"sv, "br"sv,   "col"sv,   "embed"sv,  "hr"sv,    "img"sv, "input"sv,
    "keygen"sv, "link"sv, "meta"sv, "param"sv, "source"sv, "track"sv, "wbr"sv,
};

// Start tags that switch the tokenizer to another text state.
constexpr std::array<std::pair<std::string_view, HtmlTextState>, 9> TEXT_STATE_TAGS_AND_STATES = {{
    {"title"sv, HtmlTextState::rcdata},
    {"textarea"sv, HtmlTextState::rcdata},
    {"style"sv, HtmlTextState::rawtext},
    {"xmp"sv, HtmlTextState::rawtext},
    {"iframe"sv, HtmlTextState::rawtext},
    {"noembed"sv, HtmlTextState::rawtext},
    {"noframes"sv, HtmlTextState::rawtext},
    {"script"sv, HtmlTextState::script_data},
    {"plaintext"sv, HtmlTextState::plaintext},
}};
constexpr auto TEXT_STATE_TAGS = [] {
    std::array<std::string_view, TEXT_STATE_TAGS_AND_STATES.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = TEXT_STATE_TAGS_AND_STATES[i].first;
    return names;
}();

// The start tags that open foreign content.
constexpr std::string_view SVG = "svg", MATH = "math";

// What the content model knows about each name, by tag_number.
struct NameFacts {
    std::int8_t closer = -1;  // index into HTML_CLOSERS
    bool breakout = false;
    bool void_element = false;
    bool formatting = false;  // a new one closes the open one: `a` and `nobr`
    bool opens_svg = false, opens_math = false;
    std::optional<HtmlTextState> text_state;  // the state its start tag switches to
};

constexpr auto FACTS = [] {
    std::array<NameFacts, TAG_NUMBERS> facts{};
    auto of = [&facts](std::string_view name) -> NameFacts& {
        return facts[known_tag_number(name)];
    };
    for (std::size_t i = 0; i < HTML_CLOSERS.size(); ++i)
        of(HTML_CLOSERS[i]).closer = static_cast<std::int8_t>(i);
    for (const std::string_view name : BREAKOUT_START_TAGS) of(name).breakout = true;
    for (const std::string_view name : VOID_ELEMENTS) of(name).void_element = true;
    for (const auto& [name, state] : TEXT_STATE_TAGS_AND_STATES) of(name).text_state = state;
    of("a").formatting = of("nobr").formatting = true;
    of(SVG).opens_svg = true;
    of(MATH).opens_math = true;
    return facts;
}();
static_assert(FACTS[known_tag_number(SVG)].opens_svg && FACTS[known_tag_number(MATH)].opens_math);
static_assert(FACTS[OTHER_TAG].closer < 0 && !FACTS[OTHER_TAG].text_state);

// Whether each of HTML_CLOSERS is a phrasing element.
constexpr auto PHRASING = [] {
    std::array<bool, HTML_CLOSERS.size()> phrasing{};
    for (std::size_t i = 0; i < HTML_CLOSERS.size(); ++i)
        phrasing[i] = one_of(HTML_CLOSERS[i], PHRASING_CLOSERS);
    return phrasing;
}();

// Names that may matter with no foreign element open, by first letter and length: for end tags
// the HTML closers, for start tags also those that switch the text state, svg and math.
using FirstLetterAndLength = std::array<std::uint32_t, 26>;
static_assert(tag_names_detail::LONGEST < 32);

template <typename Names>
constexpr void add_names(FirstLetterAndLength& table, const Names& names) {
    for (const std::string_view name : names)
        table[static_cast<std::size_t>(name[0] - 'a')] |= std::uint32_t{1} << name.size();
}

constexpr FirstLetterAndLength END_TAGS_THAT_MATTER = [] {
    FirstLetterAndLength table{};
    add_names(table, HTML_CLOSERS);
    return table;
}();

constexpr FirstLetterAndLength START_TAGS_THAT_MATTER = [] {
    FirstLetterAndLength table = END_TAGS_THAT_MATTER;
    add_names(table, TEXT_STATE_TAGS);
    add_names(table, std::array{SVG, MATH});
    return table;
}();

constexpr FirstLetterAndLength TEXT_STATE_TAGS_SIEVE = [] {
    FirstLetterAndLength table{};
    add_names(table, TEXT_STATE_TAGS);
    return table;
}();

// A font start tag breaks out of foreign content only with one of these.
constexpr std::array FONT_BREAKOUT_ATTRIBUTES = {"color"sv, "face"sv, "size"sv};
// annotation-xml is an integration point or not by this attribute.
constexpr std::string_view ENCODING_ATTRIBUTE = "encoding";

bool is_breakout(const HtmlStartTag& tag, const NameFacts& facts) {
    if (facts.breakout) return true;
    return tag.name == "font" &&
           std::any_of(FONT_BREAKOUT_ATTRIBUTES.begin(), FONT_BREAKOUT_ATTRIBUTES.end(),
                       [&](std::string_view name) { return tag.find(name) != nullptr; });
}

}  // namespace

const HtmlContentModel::TagNameSieve HtmlContentModel::SIEVE{
    START_TAGS_THAT_MATTER, END_TAGS_THAT_MATTER, TEXT_STATE_TAGS_SIEVE};

std::size_t HtmlContentModel::foreign_content_openers(std::string_view text) {
    // Such a tag's name follows its '<' as these letters: the tokenizer builds a name from the
    // bytes there, lower-casing ASCII letters only. Asked of every page, so where the machine has
    // SSE2 the "<sv" and "<ma" are found sixteen bytes at a time; nearly every '<' starts neither.
    const char* const begin = text.data();
    const std::size_t size = text.size();
    std::size_t openers = 0;
    auto count_at = [&](std::size_t at) {  // text[at] is '<'
        const std::string_view rest = text.substr(at + 1);
        for (const std::string_view name : {SVG, MATH})
            if (rest.size() >= name.size() &&
                equals_ignoring_ascii_case(rest.substr(0, name.size()), name))
                ++openers;
    };
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    auto load = [begin](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
    };
    auto each = [](char c) { return _mm_set1_epi8(c); };
    for (; i + 18 <= size; i += 16) {
        const __m128i less_than = _mm_cmpeq_epi8(load(i), each('<'));
        if (_mm_movemask_epi8(less_than) == 0) continue;  // nearly half the blocks
        // The two letters after each '<', in any case.
        const __m128i second = _mm_or_si128(load(i + 1), each(0x20));
        const __m128i third = _mm_or_si128(load(i + 2), each(0x20));
        const __m128i svg = _mm_and_si128(_mm_cmpeq_epi8(second, each(SVG[0])),
                                          _mm_cmpeq_epi8(third, each(SVG[1])));
        const __m128i math = _mm_and_si128(_mm_cmpeq_epi8(second, each(MATH[0])),
                                           _mm_cmpeq_epi8(third, each(MATH[1])));
        const __m128i hit = _mm_and_si128(less_than, _mm_or_si128(svg, math));
        for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(hit)); bits != 0; bits &= bits - 1)
            count_at(i + static_cast<std::size_t>(std::countr_zero(bits)));
    }
#endif
    for (i = text.find('<', i); i != std::string_view::npos; i = text.find('<', i + 1)) count_at(i);
    return openers;
}

bool HtmlContentModel::reads_attribute(std::string_view tag_name, std::string_view attribute_name) {
    if (tag_name == "font") return one_of(attribute_name, FONT_BREAKOUT_ATTRIBUTES);
    return tag_name == "annotation-xml" && attribute_name == ENCODING_ATTRIBUTE;
}

bool HtmlContentModel::in_html_rules_for_start_tag(const HtmlStartTag& tag) const {
    if (_frames.empty()) return true;
    const Frame& top = _frames.back();
    switch (top.kind) {
        case Kind::html_integration_point:
            return true;
        case Kind::mathml_text_integration_point:
            return top.html_depth > 0 || (tag.name != "mglyph" && tag.name != "malignmark");
        case Kind::plain:
            return false;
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
        const HtmlAttribute* encoding = tag.find(ENCODING_ATTRIBUTE);
        if (encoding && (equals_ignoring_ascii_case(encoding->value, "text/html") ||
                         equals_ignoring_ascii_case(encoding->value, "application/xhtml+xml")))
            kind = Kind::html_integration_point;
    }
    if (kind == Kind::plain && !_frames.empty()) {
        Frame& top = _frames.back();
        if (top.kind == Kind::plain && top.ns == ns && top.name_string() == tag.name) {
            ++top.repeat;
            return;
        }
    }
    if (_frames.size() >= MAX_FRAMES) {
        ++_overflow;
        return;
    }
    const auto index = static_cast<std::int32_t>(_frames.size());
    Frame frame{_names.end(), ns, kind};
    if (!_frames.empty()) {
        const Frame& top = _frames.back();
        frame.barrier_below = top.is_barrier() ? index - 1 : top.barrier_below;
    }
    frame.name = _names.lower_bound(tag.name);
    if (frame.name != _names.end() && frame.name->first == tag.name) {
        frame.same_name_below = frame.name->second;
        frame.name->second = index;
    } else {
        frame.name = _names.emplace_hint(frame.name, std::string(tag.name), index);
    }
    _frames.push_back(frame);
}

void HtmlContentModel::drop_top_frame() {
    const Frame& top = _frames.back();
    if (top.same_name_below < 0)
        _names.erase(top.name);
    else
        top.name->second = top.same_name_below;
    _frames.pop_back();
}

void HtmlContentModel::pop_one() {
    if (_overflow > 0) {
        --_overflow;
        return;
    }
    if (_frames.empty()) return;
    if (--_frames.back().repeat == 0) drop_top_frame();
}

void HtmlContentModel::pop_to_html_boundary() {
    _overflow = 0;
    while (!_frames.empty() && _frames.back().kind == Kind::plain) drop_top_frame();
}

std::optional<HtmlTextState> HtmlContentModel::on_start_tag(const HtmlStartTag& tag,
                                                            TagNumber number) {
    const NameFacts& facts = FACTS[number];
    if (!_frames.empty() && !in_html_rules_for_start_tag(tag)) {
        const Frame& top = _frames.back();
        if (is_breakout(tag, facts)) {
            pop_to_html_boundary();
        } else {
            if (tag.self_closing) return std::nullopt;
            const bool svg_in_annotation = tag.name == "svg" && top.ns == Namespace::mathml &&
                                           top.name_string() == "annotation-xml";
            push(tag, svg_in_annotation ? Namespace::svg : top.ns);
            return std::nullopt;
        }
    }
    // HTML rules: outside foreign content, or at an integration point.
    if (facts.opens_svg || facts.opens_math) {
        if (!tag.self_closing) push(tag, facts.opens_svg ? Namespace::svg : Namespace::mathml);
        return std::nullopt;
    }
    if (!_frames.empty()) {
        if (!facts.void_element) ++_frames.back().html_depth;
    } else if (const int i = facts.closer; i >= 0) {
        if (facts.formatting) close_formatting(i);
        if (_open_html.size() == MAX_OPEN_HTML) forget_open_html(0, 1);
        _open_html.push_back(static_cast<std::uint8_t>(i));
        ++_open_count[static_cast<std::size_t>(i)];
    }
    return facts.text_state;
}

void HtmlContentModel::on_end_tag(const HtmlEndTag& tag, TagNumber number) {
    const int closer = FACTS[number].closer;
    if (_frames.empty()) {
        if (closer >= 0) close_html(closer);
        return;
    }
    Frame& top = _frames.back();
    if (top.is_barrier()) {
        // An HTML element inside the integration point closes.
        if (tag.name != top.name_string()) --top.html_depth;
        return;
    }
    if (tag.name == "br" || tag.name == "p") {
        pop_to_html_boundary();
        return;
    }
    if (_overflow > 0) {
        --_overflow;
        return;
    }
    // The nearest element of that name closes, unless HTML elements lie between: a frame below
    // the nearest barrier is out of reach, the barrier itself is not.
    const auto named = _names.find(tag.name);
    const std::int32_t match = named == _names.end() ? -1 : named->second;
    const std::int32_t barrier = top.barrier_below;
    if (match >= 0 && match >= barrier) {
        while (_frames.size() > static_cast<std::size_t>(match) + 1) drop_top_frame();
        pop_one();
        return;
    }
    if (barrier >= 0) return;
    // No foreign element of that name: an open HTML element may be closing around them all.
    if (closer >= 0 && close_html(closer)) {
        _frames.clear();
        _names.clear();
        _overflow = 0;
    }
}

std::size_t HtmlContentModel::topmost_open_html(int closer) const {
    if (_open_count[static_cast<std::size_t>(closer)] == 0) return NOT_OPEN;
    // Searched from the top: the element closing is nearly always the current one.
    for (std::size_t i = _open_html.size(); i-- > 0;)
        if (_open_html[i] == closer) return i;
    return NOT_OPEN;
}

void HtmlContentModel::forget_open_html(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) --_open_count[_open_html[i]];
    if (to == _open_html.size())
        _open_html.resize(from);
    else
        _open_html.erase(_open_html.begin() + static_cast<std::ptrdiff_t>(from),
                         _open_html.begin() + static_cast<std::ptrdiff_t>(to));
}

void HtmlContentModel::close_formatting(int closer) {
    // A new `a` or `nobr` closes the open one first. Phrasing elements opened inside it close
    // with it, unless a block inside it makes the tree builder move them instead.
    const std::size_t from = topmost_open_html(closer);
    if (from == NOT_OPEN) return;
    const bool block_inside =
        std::any_of(_open_html.begin() + static_cast<std::ptrdiff_t>(from) + 1, _open_html.end(),
                    [](std::uint8_t c) { return !PHRASING[c]; });
    forget_open_html(from, block_inside ? from + 1 : _open_html.size());
}

bool HtmlContentModel::close_html(int closer) {
    if (!_open_html.empty() && _open_html.back() == closer) {
        --_open_count[_open_html.back()];
        _open_html.pop_back();
        return true;
    }
    const std::size_t at = topmost_open_html(closer);
    if (at == NOT_OPEN) return false;
    forget_open_html(at, _open_html.size());
    return true;
}

}  // namespace tarvilon
