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

// Outside SVG and MathML, and outside an anchor whose text is read, only these tags do
// anything here; elsewhere every tag counts.
bool wants_tag(std::string_view name, bool end_tag) {
    // `a` is one of the content model's names too.
    return HtmlContentModel::may_matter_outside_foreign_content(name, end_tag) ||
           (!end_tag && (name == "base" || name == "meta")) || name == "template" ||
           name == "noscript";
}

// Both asked for every tag inside an anchor, so names are told apart by length and first
// letter before any comparison.

// The index of an element whose text a browser does not show (into
// HtmlAnchorScanner::_hidden_open), or -1; in SVG and MathML only script and style are such.
int hidden_index(std::string_view name) {
    switch (name.size()) {
        case 5:
            if (name == "style") return 1;
            if (name == "title") return 4;
            return -1;
        case 6:
            if (name == "script") return 0;
            if (name == "iframe") return 5;
            return -1;
        case 7:
            return name == "noembed" ? 6 : -1;
        case 8:
            if (name == "template") return 2;
            if (name == "noscript") return 3;
            if (name == "noframes") return 7;
            return -1;
        default:
            return -1;
    }
}

// Elements a browser draws on lines of their own: their edges break a link's text.
bool breaks_line(std::string_view name) {
    using Names = std::array<std::string_view, 11>;
    static constexpr std::array by_length = {
        Names{},
        Names{"p"sv},
        Names{"br"sv, "li"sv, "ul"sv, "ol"sv, "dl"sv, "dt"sv, "dd"sv, "tr"sv, "td"sv, "th"sv,
              "hr"sv},
        Names{"div"sv, "nav"sv, "pre"sv},
        Names{"main"sv, "form"sv, "menu"sv},
        Names{"table"sv, "aside"sv},
        Names{"header"sv, "footer"sv, "figure"sv, "hgroup"sv, "legend"sv, "center"sv, "option"sv},
        Names{"caption"sv, "section"sv, "article"sv, "address"sv, "details"sv, "summary"sv},
        Names{"fieldset"sv},
    };
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return true;
    if (name.size() == 10) return name == "figcaption" || name == "blockquote";
    if (name.size() >= by_length.size()) return false;
    for (const std::string_view candidate : by_length[name.size()]) {
        if (candidate.empty()) return false;
        if (candidate[0] == name[0] && candidate == name) return true;
    }
    return false;
}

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
    _tokenizer.run(html);
}

void HtmlAnchorScanner::on_start_tag(const HtmlStartTag& tag) {
    // Only the attributes wants_attribute names are kept, so most tags come without any and
    // cost no name test here.
    const bool has_kept_attributes = !tag.attributes.empty();
    if (_anchor_open) {
        if (tag.name == "a")
            finish_anchor();
        else
            note_start_tag_in_anchor(tag);
    }
    if (has_kept_attributes && !_base_href && tag.name == "base") note_base(tag);
    if (has_kept_attributes && !_refresh && tag.name == "meta") note_refresh(tag);
    if ((tag.name == "template" || tag.name == "noscript") &&
        _model.in_html_rules_for_start_tag(tag))
        ++(tag.name == "template" ? _template_depth : _noscript_depth);
    if (const auto state = _model.on_start_tag(tag)) _tokenizer.switch_to(*state);
    _tokenizer.set_cdata_allowed(_model.allows_cdata());
    if (has_kept_attributes && tag.name == "a") {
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
    if (_anchor_open) {
        if (tag.name == "a")
            finish_anchor();
        else
            note_end_tag_in_anchor(tag.name);
    }
    if (tag.name == "template" && _template_depth > 0) --_template_depth;
    if (tag.name == "noscript" && _noscript_depth > 0) --_noscript_depth;
    _model.on_end_tag(tag);
    _tokenizer.set_cdata_allowed(_model.allows_cdata());
    update_filter();
}

void HtmlAnchorScanner::open_anchor() {
    _anchor_open = true;
    _text.start(_page);
    _alt.start(_page);
    _hidden_open.fill(0);
    _hidden = 0;
    _tokenizer.set_characters_emitted(true);
}

void HtmlAnchorScanner::note_start_tag_in_anchor(const HtmlStartTag& tag) {
    const bool html = _model.in_html_rules_for_start_tag(tag);
    if (const int i = hidden_index(tag.name); i >= 0 && (html || (i < 2 && !tag.self_closing))) {
        ++_hidden_open[static_cast<std::size_t>(i)];
        ++_hidden;
        return;
    }
    if (_hidden > 0) return;
    if (tag.name == "img") {
        if (const HtmlAttribute* alt = tag.find("alt")) {
            _alt.add_break();
            _alt.add(alt->value);
        }
    }
    if (breaks_line(tag.name)) _text.add_break();
}

void HtmlAnchorScanner::note_end_tag_in_anchor(std::string_view name) {
    if (const int i = hidden_index(name); i >= 0) {
        std::uint32_t& open = _hidden_open[static_cast<std::size_t>(i)];
        if (open > 0) {
            --open;
            --_hidden;
        }
        return;
    }
    if (_hidden == 0 && breaks_line(name)) _text.add_break();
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
