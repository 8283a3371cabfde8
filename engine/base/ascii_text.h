#pragma once

#include <cstddef>
#include <cstring>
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

// Whether `text` begins with the literal `prefix`, compared as bytes of a length known when
// compiling, which string_view::starts_with leaves to a call of memcmp.
template <std::size_t N>
bool begins_with(std::string_view text, const char (&prefix)[N]) {
    return text.size() >= N - 1 && std::memcmp(text.data(), prefix, N - 1) == 0;
}

constexpr bool contains_ignoring_ascii_case(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at)
        if (equals_ignoring_ascii_case(text.substr(at, part.size()), part)) return true;
    return false;
}

}  // namespace tarvilon
