#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

// Removes every Unicode white-space character from both ends of a UTF-8 text.
std::string trim_unicode(std::string_view text);

// The first `limit` code points of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t limit);

// One step of UTF-8 decoding at a position: the code point and its length in bytes, or no code
// point and the length of the maximal ill-formed subpart there (at least 1 byte).
struct Utf8Step {
    std::optional<char32_t> code_point;
    std::size_t length = 1;
};
Utf8Step decode_utf8_at(std::string_view text, std::size_t pos);

bool is_utf8(std::string_view text);

// `text` with every maximal ill-formed subpart replaced by U+FFFD; well-formed text unchanged.
std::string repaired_utf8(std::string_view text);

// The characters that reorder the text around them: U+061C, U+200E, U+200F, U+202A to U+202E
// and U+2066 to U+2069.
bool is_bidi_control(char32_t c);

}  // namespace tarvilon
