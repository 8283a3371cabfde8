#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvilon {

// Removes every Unicode white-space character from both ends of a UTF-8 text.
std::string trim_unicode(std::string_view text);
// The same without a copy: a part of `text` itself, or of `storage` when `text` is not
// well-formed UTF-8 and lost something at an end (then mended, as the copy is).
std::string_view trim_unicode_edges(std::string_view text, std::string& storage);
inline std::string_view trim_unicode(std::string_view text, std::string& storage) {
    // An ASCII byte that no trimming removes: most texts begin and end with one.
    const auto kept = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > ' ' && b < 0x80;
    };
    if (!text.empty() && kept(text.front()) && kept(text.back())) return text;
    return trim_unicode_edges(text, storage);
}

// The first `limit` code points of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t limit);

// The characters that reorder the text around them: U+061C, U+200E, U+200F, U+202A to U+202E
// and U+2066 to U+2069.
bool is_bidi_control(char32_t c);

}  // namespace tarvilon
