#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

// The charset parameter of a Content-Type value (quotes removed), or nothing when there is none.
std::optional<std::string> charset_of(std::string_view content_type);

// Decodes a page body to UTF-8 by the Content-Type's charset: ISO-8859-1 without one, UTF-8
// for a name the decoders do not know; bytes that do not decode become U+FFFD. A body that is
// already the text (well-formed UTF-8, or ASCII read as ISO-8859-1) comes back as it is.
std::string decode_body(std::string body, std::string_view content_type);

}  // namespace tarvilon
