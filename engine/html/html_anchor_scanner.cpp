#include "html/html_anchor_scanner.h"

namespace tarvilon {

namespace {

bool wants_attribute(std::string_view tag_name, std::string_view attribute_name) {
    // The attribute name first: most are not "href", and then no tag name is compared here.
    if (attribute_name == "href" && (tag_name == "a" || tag_name == "base")) return true;
    return HtmlContentModel::reads_attribute(tag_name, attribute_name);
}

// Outside SVG and MathML only these tags do anything here; inside, every tag counts.
bool wants_tag(std::string_view name, bool end_tag) {
    // `a` is one of the content model's names too.
    return HtmlContentModel::may_matter_outside_foreign_content(name, end_tag) ||
           (!end_tag && name == "base");
}

}  // namespace

HtmlAnchorScanner::HtmlAnchorScanner(const std::function<void(std::string_view)>& on_href)
    : _on_href(on_href),
      _tokenizer(*this, HtmlTokenizer::Options{.emit_characters = false,
                                               .wants_attribute = wants_attribute,
                                               .wants_tag = wants_tag}) {
    _tokenizer.set_tags_filtered(true);
}

void HtmlAnchorScanner::scan(std::string_view html) { _tokenizer.run(html); }

void HtmlAnchorScanner::on_start_tag(const HtmlStartTag& tag) {
    // Only the attributes wants_attribute names are kept, so most tags come without any and
    // cost no name test here.
    const bool has_kept_attributes = !tag.attributes.empty();
    if (has_kept_attributes && !_base_href && tag.name == "base") note_base(tag);
    if (const auto state = _model.on_start_tag(tag)) _tokenizer.switch_to(*state);
    _tokenizer.set_cdata_allowed(_model.allows_cdata());
    _tokenizer.set_tags_filtered(!_model.in_foreign_content());
    if (has_kept_attributes && tag.name == "a")
        if (const HtmlAttribute* href = tag.find("href")) _on_href(href->value);
}

void HtmlAnchorScanner::note_base(const HtmlStartTag& tag) {
    // Not an SVG or MathML element of that name.
    if (_model.in_html_rules_for_start_tag(tag))
        if (const HtmlAttribute* href = tag.find("href")) _base_href = href->value;
}

void HtmlAnchorScanner::on_end_tag(const HtmlEndTag& tag) {
    _model.on_end_tag(tag);
    _tokenizer.set_cdata_allowed(_model.allows_cdata());
    _tokenizer.set_tags_filtered(!_model.in_foreign_content());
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

PageLinks page_links(std::string_view html) {
    PageLinks links;
    const std::function<void(std::string_view)> on_href = [&](std::string_view href) {
        links.hrefs.emplace_back(href);
    };
    HtmlAnchorScanner scanner(on_href);
    scanner.scan(html);
    links.base_href = scanner.base_href();
    return links;
}

}  // namespace tarvilon
