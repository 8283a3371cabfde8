#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

// A refresh a page asks for, by `<meta http-equiv="refresh">` or by a `Refresh` header.
struct DeclarativeRefresh {
    std::uint32_t delay_seconds = 0;  // whole seconds; a larger number reads as the largest
    // The address as written, not yet resolved; none: the page reloads itself.
    std::optional<std::string> url;
    bool operator==(const DeclarativeRefresh&) const = default;
};

// Reads a refresh's content the way the HTML Standard's shared declarative refresh steps do:
// white space, the delay (digits, then digits and dots that are ignored), then `;` or `,` or
// white space, then the address, after an optional `url=` (any case, white space around `=`)
// and an optional quote that also ends it. None when a browser would not refresh: empty
// content, no delay (`url=x`, `-1;url=x`), or something else after the delay (`5x`).
std::optional<DeclarativeRefresh> parse_declarative_refresh(std::string_view content);

}  // namespace tarvilon
