#pragma once

#include <functional>
#include <string_view>

namespace tarvilon {

// Calls `on_href` with the decoded href value of every `a` start tag that carries an href
// attribute, in document order, as an HTML5 tokenizer produces them. `html` is UTF-8.
void for_each_anchor_href(std::string_view html, const std::function<void(std::string_view)>& on_href);

}  // namespace tarvilon
