#include "html/html_anchor_scanner.h"

#include <array>
#include <stdexcept>

#include "base/ascii_text.h"

namespace tarvilon {

namespace {

using namespace std::string_view_literals;

bool wants_attribute(std::string_view tag_name, std::string_view attribute_name) {
    // The attribute name first, by its length: most are none of these, and then no tag name
    // is compared here.
    switch (attribute_name.size()) {
        case 3:
            if (attribute_name == "alt") return tag_name == "img";
            break;
        case 4:
            if (attribute_name == "href") return tag_name == "a" || tag_name == "base";
            break;
        case 7:
        case 10:
            if (attribute_name == "content" || attribute_name == "http-equiv")
                return tag_name == "meta";
            break;
        default:
            break;
    }
    return HtmlContentModel::reads_attribute(tag_name, attribute_name);
}

// The tags the scanner reads outside an anchor: `a`, base and meta start tags, template and
// noscript.
bool read_outside_anchors(std::string_view name, bool end_tag) {
    switch (name.size()) {
        case 1:
            return name[0] == 'a';
        case 4:
            return !end_tag && (name == "base" || name == "meta");
        case 8:
            return name == "template" || name == "noscript";
        default:
            return false;
    }
}

// Outside SVG and MathML, and outside an anchor whose text is read, only these tags do
// anything here; elsewhere every tag counts.
bool wants_tag(std::string_view name, bool end_tag) {
    return HtmlContentModel::may_matter_outside_foreign_content(name, end_tag) ||
           read_outside_anchors(name, end_tag);
}

// The same once foreign content never opens again: no HTML element is followed for closing it,
// which turns away most tags.
bool wants_tag_without_foreign_content(std::string_view name, bool end_tag) {
    return HtmlContentModel::may_matter_without_foreign_content(name, end_tag) ||
           read_outside_anchors(name, end_tag);
}

// Names the scan reads tags of.
constexpr TagNumber A = known_tag_number("a"), BASE = known_tag_number("base"),
                    META = known_tag_number("meta"), IMG = known_tag_number("img"),
                    TEMPLATE = known_tag_number("template"),
                    NOSCRIPT = known_tag_number("noscript");

// What a name means inside an anchor, by tag_number.
struct InAnchor {
    // Elements a browser does not show the text of: an index into
    // HtmlAnchorScanner::_hidden_open, or -1. In SVG and MathML only script and style (0, 1).
    std::int8_t hidden = -1;
    // Elements a browser draws on lines of their own: their edges break a link's text.
    bool breaks_line = false;
};

constexpr auto IN_ANCHOR = [] {
    std::array<InAnchor, TAG_NUMBERS> in{};
    constexpr std::array hidden = {"script"sv, "style"sv,  "template"sv, "noscript"sv,
                                   "title"sv,  "iframe"sv, "noembed"sv,  "noframes"sv};
    for (std::size_t i = 0; i < hidden.size(); ++i)
        in[known_tag_number(hidden[i])].hidden = static_cast<std::int8_t>(i);
    constexpr std::array line_breaking = {
        "p"sv,       "br"sv,      "li"sv,      "ul"sv,       "ol"sv,         "dl"sv,
        "dt"sv,      "dd"sv,      "tr"sv,      "td"sv,       "th"sv,         "hr"sv,
        "div"sv,     "nav"sv,     "pre"sv,     "main"sv,     "form"sv,       "menu"sv,
        "table"sv,   "aside"sv,   "header"sv,  "footer"sv,   "figure"sv,     "hgroup"sv,
        "legend"sv,  "center"sv,  "option"sv,  "caption"sv,  "section"sv,    "article"sv,
        "address"sv, "details"sv, "summary"sv, "fieldset"sv, "h1"sv,         "h2"sv,
        "h3"sv,      "h4"sv,      "h5"sv,      "h6"sv,       "figcaption"sv, "blockquote"sv,
    };
    for (const std::string_view name : line_breaking) in[known_tag_number(name)].breaks_line = true;
    return in;
}();

}  // namespace

HtmlAnchorScanner::HtmlAnchorScanner(const std::function<void(std::string_view)>& on_href,
                                     const std::function<void(std::string_view)>* on_text)
    : _on_href(on_href),
      _on_text(on_text),
      _tokenizer(*this, HtmlTokenizer::Options{.emit_characters = false,
                                               .wants_attribute = wants_attribute,
                                               .wants_tag = wants_tag}) {
    _tokenizer.set_tags_filtered(true);
}

void HtmlAnchorScanner::scan(std::string_view html) {
    _page = html;
    _foreign_openers_left = HtmlContentModel::foreign_content_openers(html);
    update_filter();
    _tokenizer.run(html);
}

void HtmlAnchorScanner::on_start_tag(const HtmlStartTag& tag) {
    // Numbered once for the scan and the content model.
    const TagNumber number = tag_number(tag.name);
    // Only the attributes wants_attribute names are kept, so most tags come without any.
    const bool has_kept_attributes = !tag.attributes.empty();
    if (_anchor_open) {
        if (number == A)
            finish_anchor();
        else
            note_start_tag_in_anchor(tag, number);
    }
    if (has_kept_attributes && !_base_href && number == BASE) note_base(tag);
    if (has_kept_attributes && !_refresh && number == META) note_refresh(tag);
    if ((number == TEMPLATE || number == NOSCRIPT) && _model.in_html_rules_for_start_tag(tag))
        ++(number == TEMPLATE ? _template_depth : _noscript_depth);
    if (HtmlContentModel::opens_foreign_content(number) && _foreign_openers_left > 0)
        --_foreign_openers_left;
    if (const auto state = _model.on_start_tag(tag, number)) _tokenizer.switch_to(*state);
    _tokenizer.set_cdata_allowed(_model.allows_cdata());
    if (has_kept_attributes && number == A) {
        if (const HtmlAttribute* href = tag.find("href")) {
            _on_href(href->value);
            if (_on_text) open_anchor();
        }
    }
    update_filter();
}

void HtmlAnchorScanner::note_base(const HtmlStartTag& tag) {
    // Not an SVG or MathML element of that name.
    if (_model.in_html_rules_for_start_tag(tag))
        if (const HtmlAttribute* href = tag.find("href")) _base_href = href->value;
}

void HtmlAnchorScanner::note_refresh(const HtmlStartTag& tag) {
    // `meta` always leaves SVG and MathML content, so it is an HTML element.
    if (_template_depth > 0 || _noscript_depth > 0) return;
    const HtmlAttribute* http_equiv = tag.find("http-equiv");
    if (!http_equiv || !equals_ignoring_ascii_case(http_equiv->value, "refresh")) return;
    if (const HtmlAttribute* content = tag.find("content"))
        _refresh = parse_declarative_refresh(content->value);
}

void HtmlAnchorScanner::on_end_tag(const HtmlEndTag& tag) {
    const TagNumber number = tag_number(tag.name);
    if (_anchor_open) {
        if (number == A)
            finish_anchor();
        else
            note_end_tag_in_anchor(number);
    }
    if (number == TEMPLATE && _template_depth > 0) --_template_depth;
    if (number == NOSCRIPT && _noscript_depth > 0) --_noscript_depth;
    _model.on_end_tag(tag, number);
    _tokenizer.set_cdata_allowed(_model.allows_cdata());
    update_filter();
}

void HtmlAnchorScanner::filter_more() {
    _foreign_content_over = true;
    _tokenizer.set_tag_filter(wants_tag_without_foreign_content);
}

void HtmlAnchorScanner::open_anchor() {
    _anchor_open = true;
    _text.start(_page);
    _alt.start(_page);
    _hidden_open.fill(0);
    _hidden = 0;
    _tokenizer.set_characters_emitted(true);
}

void HtmlAnchorScanner::note_start_tag_in_anchor(const HtmlStartTag& tag, TagNumber number) {
    const InAnchor& in = IN_ANCHOR[number];
    if (const int i = in.hidden;
        i >= 0 && (_model.in_html_rules_for_start_tag(tag) || (i < 2 && !tag.self_closing))) {
        ++_hidden_open[static_cast<std::size_t>(i)];
        ++_hidden;
        return;
    }
    if (_hidden > 0) return;
    if (number == IMG) {
        if (const HtmlAttribute* alt = tag.find("alt")) {
            _alt.add_break();
            _alt.add(alt->value);
        }
    }
    if (in.breaks_line) _text.add_break();
}

void HtmlAnchorScanner::note_end_tag_in_anchor(TagNumber number) {
    const InAnchor& in = IN_ANCHOR[number];
    if (const int i = in.hidden; i >= 0) {
        std::uint32_t& open = _hidden_open[static_cast<std::size_t>(i)];
        if (open > 0) {
            --open;
            --_hidden;
        }
        return;
    }
    if (_hidden == 0 && in.breaks_line) _text.add_break();
}

void HtmlAnchorScanner::on_characters(std::string_view text) {
    if (_anchor_open && _hidden == 0) _text.add(text);
}

void HtmlAnchorScanner::finish_anchor() {
    _anchor_open = false;
    _tokenizer.set_characters_emitted(false);
    (*_on_text)(_text.empty() ? _alt.text() : _text.text());
}

void HtmlAnchorScanner::on_end_of_file() {
    if (_anchor_open) finish_anchor();
}

void for_each_anchor_href(std::string_view html,
                          const std::function<void(std::string_view)>& on_href) {
    HtmlAnchorScanner(on_href).scan(html);
}

std::vector<std::string> anchor_hrefs(std::string_view html) {
    std::vector<std::string> hrefs;
    for_each_anchor_href(html, [&](std::string_view href) { hrefs.emplace_back(href); });
    return hrefs;
}

void for_each_anchor(std::string_view html,
                     const std::function<void(const ScannedAnchor&)>& on_anchor) {
    // The tokenizer reuses the href's buffer for the tags inside the anchor.
    std::string href;
    const std::function<void(std::string_view)> on_href = [&](std::string_view h) { href = h; };
    const std::function<void(std::string_view)> on_text = [&](std::string_view text) {
        on_anchor(ScannedAnchor{href, text});
    };
    HtmlAnchorScanner(on_href, &on_text).scan(html);
}

std::vector<std::string> PageLinks::href_list(std::string_view page) const {
    std::vector<std::string> list;
    list.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) list.emplace_back(href(i, page));
    return list;
}

PageLinks page_links(std::string_view html) {
    if (html.size() >= PAGE_LINKS_MAX_BYTES) throw std::length_error("page too large to scan");
    PageLinks links;
    const auto range_of = [&](std::string_view part) {
        // Within range below PAGE_LINKS_MAX_BYTES; the mask only says so to the compiler.
        PageTextRange range{.size = static_cast<std::uint32_t>(part.size()) & 0x7FFF'FFFFu};
        if (!part.empty() && lies_within(part, html)) {
            range.offset = static_cast<std::uint32_t>(part.data() - html.data());
        } else {
            range.in_page = 0;
            range.offset = static_cast<std::uint32_t>(links.storage.size());
            links.storage += part;
        }
        return range;
    };
    const std::function<void(std::string_view)> on_href = [&](std::string_view href) {
        links.hrefs.push_back(range_of(href));
    };
    const std::function<void(std::string_view)> on_text = [&](std::string_view text) {
        links.texts.push_back(range_of(text));
    };
    HtmlAnchorScanner scanner(on_href, &on_text);
    scanner.scan(html);
    links.base_href = scanner.base_href();
    links.refresh = scanner.refresh();
    return links;
}

}  // namespace tarvilon
