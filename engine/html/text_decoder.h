#pragma once

#include <string>
#include <string_view>

namespace tarvilon {

// Whether this build can decode `encoding` (a name from base/encoding_labels.h).
bool can_decode(std::string_view encoding);

// `bytes` in `encoding` as UTF-8, a byte order mark already removed; bytes that do not decode
// become U+FFFD. Text that needs no conversion (well-formed UTF-8 as UTF-8, ASCII in an
// encoding that keeps ASCII) comes back as it is.
std::string decode_text(std::string bytes, std::string_view encoding);

}  // namespace tarvilon
