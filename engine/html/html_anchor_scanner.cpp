#include "html/html_anchor_scanner.h"

namespace tarvilon {

namespace {

bool wants_attribute(std::string_view tag_name, std::string_view attribute_name) {
    return ((tag_name == "a" || tag_name == "base") && attribute_name == "href") ||
           HtmlContentModel::reads_attribute(tag_name, attribute_name);
}

}  // namespace

HtmlAnchorScanner::HtmlAnchorScanner(const std::function<void(std::string_view)>& on_href)
    : _on_href(on_href),
      _tokenizer(*this, HtmlTokenizer::Options{.emit_characters = false,
                                               .wants_attribute = wants_attribute}) {}

void HtmlAnchorScanner::scan(std::string_view html) { _tokenizer.run(html); }

void HtmlAnchorScanner::on_start_tag(const HtmlStartTag& tag) {
    if (tag.name == "base" && !_base_href && _model.in_html_rules_for_start_tag(tag))
        if (const HtmlAttribute* href = tag.find("href")) _base_href = href->value;
    if (const auto state = _model.on_start_tag(tag)) _tokenizer.switch_to(*state);
    _tokenizer.set_cdata_allowed(_model.allows_cdata());
    if (tag.name == "a")
        if (const HtmlAttribute* href = tag.find("href")) _on_href(href->value);
}

void HtmlAnchorScanner::on_end_tag(const HtmlEndTag& tag) {
    _model.on_end_tag(tag);
    _tokenizer.set_cdata_allowed(_model.allows_cdata());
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
