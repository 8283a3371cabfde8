/*
 * Parses the HTML with gumbo, walks the tree with an explicit stack, and returns the anchors'
 * hrefs sorted by source offset.
 */
#include "gumbo_anchors.h"

#include <gumbo.h>

#include <algorithm>
#include <utility>

namespace tarvilon {

std::vector<std::string> gumbo_anchor_hrefs(std::string_view html) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::vector<std::pair<unsigned, std::string>> found;
    std::vector<const GumboNode*> pending{output->root};
    constexpr unsigned copies =
        GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED;
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        // Only these two node types keep their data in the union's element member.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_A && (node->parse_flags & copies) == 0)
            if (const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href"))
                found.emplace_back(e.start_pos.offset, href->value);
        // Pushed last to first, so the first child is popped next and the walk follows tree order.
        for (unsigned i = e.children.length; i-- > 0;)
            pending.push_back(static_cast<const GumboNode*>(e.children.data[i]));
    }
    // The hrefs were copied into strings above, so the tree that owns the text can go.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> hrefs;
    hrefs.reserve(found.size());
    for (auto& f : found) hrefs.push_back(std::move(f.second));
    return hrefs;
}

}  // namespace tarvilon
