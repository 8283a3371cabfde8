/*
 * Lists the anchors of a page as the Gumbo parser sees them: their visible texts or their href
 * values, in the order the tags stand in the source. Both functions walk the tree with the same
 * filter and the same sort, so for the same page entry i of one list belongs to entry i of the
 * other. A change to the filter has to be made in both.
 */
#include "gumbo_anchors.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "html/anchor_text.h"

namespace tarvilon {

namespace {

// For misnested markup the parser repeats an open <a> in several places of the tree. Nodes with
// these flags are such repeats and are skipped, so one tag in the source gives one entry.
constexpr unsigned COPIES =
    GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED;

// In SVG and MathML only script and style are hidden, so the <title> of an inline SVG counts as
// text while the HTML one does not.
bool is_hidden(const GumboElement& e) {
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
        return e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_STYLE;
    switch (e.tag) {
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
            return true;
        default:
            return false;
    }
}

// Tags count here only as HTML elements; one of the same name in SVG or MathML does not break the
// line.
bool breaks_line(const GumboElement& e) {
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
    static constexpr std::array tags = {
        GUMBO_TAG_BR,         GUMBO_TAG_P,          GUMBO_TAG_DIV,      GUMBO_TAG_LI,
        GUMBO_TAG_UL,         GUMBO_TAG_OL,         GUMBO_TAG_DL,       GUMBO_TAG_DT,
        GUMBO_TAG_DD,         GUMBO_TAG_H1,         GUMBO_TAG_H2,       GUMBO_TAG_H3,
        GUMBO_TAG_H4,         GUMBO_TAG_H5,         GUMBO_TAG_H6,       GUMBO_TAG_TR,
        GUMBO_TAG_TD,         GUMBO_TAG_TH,         GUMBO_TAG_TABLE,    GUMBO_TAG_CAPTION,
        GUMBO_TAG_SECTION,    GUMBO_TAG_ARTICLE,    GUMBO_TAG_HEADER,   GUMBO_TAG_FOOTER,
        GUMBO_TAG_NAV,        GUMBO_TAG_ASIDE,      GUMBO_TAG_MAIN,     GUMBO_TAG_FIGURE,
        GUMBO_TAG_FIGCAPTION, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_PRE,      GUMBO_TAG_HR,
        GUMBO_TAG_ADDRESS,    GUMBO_TAG_FORM,       GUMBO_TAG_FIELDSET, GUMBO_TAG_DETAILS,
        GUMBO_TAG_SUMMARY,    GUMBO_TAG_HGROUP,     GUMBO_TAG_LEGEND,   GUMBO_TAG_CENTER,
        GUMBO_TAG_MENU,       GUMBO_TAG_OPTION,
    };
    return std::find(tags.begin(), tags.end(), e.tag) != tags.end();
}

// The text of one anchor's subtree, and its images' alt texts.
void read_text(const GumboNode* node, AnchorTextBuilder& text, AnchorTextBuilder& alt) {
    // Comments and other node kinds give no text. A template node keeps its data in v.element as
    // an element does, so both go on to the code below.
    switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            text.add(node->v.text.text);
            return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        default:
            return;
    }
    const GumboElement& e = node->v.element;
    // Drops the whole subtree, alt texts of images inside it included.
    if (is_hidden(e)) return;
    if (e.tag == GUMBO_TAG_IMG && e.tag_namespace == GUMBO_NAMESPACE_HTML)
        if (const GumboAttribute* a = gumbo_get_attribute(&e.attributes, "alt")) {
            // Keeps the alt texts of neighbouring images apart.
            alt.add_break();
            alt.add(a->value);
        }
    // A break goes in before and after the children, so the element's text is set off from what
    // stands on either side.
    const bool breaks = breaks_line(e);
    if (breaks) text.add_break();
    for (unsigned i = 0; i < e.children.length; ++i)
        read_text(static_cast<const GumboNode*>(e.children.data[i]), text, alt);
    if (breaks) text.add_break();
}

}  // namespace

std::vector<std::string> gumbo_anchor_texts(std::string_view html) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::vector<std::pair<unsigned, std::string>> found;
    // A stack of its own in place of recursion, so a deeply nested page does not use up the call
    // stack in this walk.
    std::vector<const GumboNode*> pending{output->root};
    AnchorTextBuilder text, alt;
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_A && (node->parse_flags & COPIES) == 0 &&
            gumbo_get_attribute(&e.attributes, "href")) {
            // The two builders serve all anchors in turn, so both are started afresh for each.
            text.start({});
            alt.start({});
            for (unsigned i = 0; i < e.children.length; ++i)
                read_text(static_cast<const GumboNode*>(e.children.data[i]), text, alt);
            // The alt texts count only when there is no text: <img alt="Logo"> alone gives "Logo",
            // but followed by Home it gives "Home".
            found.emplace_back(e.start_pos.offset, text.empty() ? alt.text() : text.text());
        }
        // Pushed last to first, so that the first child is popped first and the walk keeps
        // document order. An anchor's children are walked too, which finds anchors nested in it.
        for (unsigned i = e.children.length; i-- > 0;)
            pending.push_back(static_cast<const GumboNode*>(e.children.data[i]));
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    // Tree order can differ from source order: a link placed wrongly inside a table is moved in
    // front of it. The start offset restores the order of the source.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> texts;
    texts.reserve(found.size());
    for (auto& f : found) texts.push_back(std::move(f.second));
    return texts;
}

// An empty href is listed as an empty string; an <a> without the attribute is left out.
std::vector<std::string> gumbo_anchor_hrefs(std::string_view html) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::vector<std::pair<unsigned, std::string>> found;
    std::vector<const GumboNode*> pending{output->root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_A && (node->parse_flags & COPIES) == 0)
            if (const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href"))
                found.emplace_back(e.start_pos.offset, href->value);
        for (unsigned i = e.children.length; i-- > 0;)
            pending.push_back(static_cast<const GumboNode*>(e.children.data[i]));
    }
    // The tree owns the attribute values; found already holds copies, so it can be freed here.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> hrefs;
    hrefs.reserve(found.size());
    for (auto& f : found) hrefs.push_back(std::move(f.second));
    return hrefs;
}

}  // namespace tarvilon
