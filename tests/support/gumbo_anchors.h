#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvilon {

// The href of every `a` element that gumbo's tree holds for a start tag of the source, in the
// order of those start tags. Elements the tree builder cloned or re-created are left out, and
// so is foster parenting's reordering: only tree-building effects that drop an anchor remain.
std::vector<std::string> gumbo_anchor_hrefs(std::string_view html);

// The same anchors' texts, read from gumbo's tree by the rules ScannedAnchor::text states
// (hidden elements, line breaks, the images' alt when there is no text), collapsed and cut by
// AnchorTextBuilder: the tree decides which text is inside which anchor.
std::vector<std::string> gumbo_anchor_texts(std::string_view html);

}  // namespace tarvilon
