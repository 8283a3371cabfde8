#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvilon {

// Removes every Unicode white-space character from both ends of a UTF-8 text.
std::string trim_unicode(std::string_view text);
// The same without a copy: a part of `text` itself, or of `storage` when `text` is not
// well-formed UTF-8 and lost something at an end (then mended, as the copy is).
std::string_view trim_unicode(std::string_view text, std::string& storage);

// The first `limit` code points of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t limit);

// The characters that reorder the text around them: U+061C, U+200E, U+200F, U+202A to U+202E
// and U+2066 to U+2069.
bool is_bidi_control(char32_t c);

}  // namespace tarvilon
