#pragma once

#include <string>
#include <string_view>

namespace tarvilon {

// A page's text and the encoding it was read in.
struct PageText {
    std::string text;           // UTF-8
    std::string_view encoding;  // a name from base/encoding_labels.h
};

// Decodes a page body to UTF-8 in the encoding sniff_encoding finds for it, without its byte
// order mark; bytes that do not decode become U+FFFD.
PageText decode_body(std::string body, std::string_view content_type);

}  // namespace tarvilon
