#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvilon {

// Removes every Unicode white-space character from both ends of a UTF-8 text.
std::string trim_unicode(std::string_view text);

// The first `limit` code points of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t limit);

}  // namespace tarvilon
