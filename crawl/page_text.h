#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

// The charset parameter of a Content-Type value (quotes removed), or nothing when there is none.
std::optional<std::string> charset_of(std::string_view content_type);

// Decodes a page body to UTF-8 by the Content-Type's charset: ISO-8859-1 without one, UTF-8
// for a name the decoders do not know; bytes that do not decode become U+FFFD.
std::string decode_body(std::string_view body, std::string_view content_type);

}  // namespace tarvilon
