#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

// What a Refresh header (or a page's `<meta http-equiv="refresh">`) asks for.
struct RefreshContent {
    std::uint32_t delay_seconds = 0;  // whole seconds; a larger number reads as the largest
    std::optional<std::string> url;   // as written; none: the page reloads itself
};

// Reads the content as the HTML Standard's shared declarative refresh steps do: the delay
// (digits, then digits and dots that do not count), then ";", "," or white space, then the
// address after an optional "url=" (any case) and an optional quote that also ends it. None
// when a browser would not refresh at all ("", "url=x", "-1", "5x").
std::optional<RefreshContent> parse_refresh_content(std::string_view content);

}  // namespace tarvilon
