#pragma once

#include <string_view>

namespace tarvilon {

// ASCII letter case only: protocol words (header names, schemes, charset names, tag names)
// are compared this way, never by the locale.
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

constexpr bool contains_ignoring_ascii_case(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at)
        if (equals_ignoring_ascii_case(text.substr(at, part.size()), part)) return true;
    return false;
}

}  // namespace tarvilon
