#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

// The encoding a page is read in, and how many bytes of byte order mark it starts with.
struct SniffedEncoding {
    std::string_view encoding;  // a name from base/encoding_labels.h
    std::size_t bom_size = 0;
};

// The charset parameter of a Content-Type value (quotes removed), or nothing when there is none.
std::optional<std::string> charset_of(std::string_view content_type);

// Decides a page's encoding as browsers in a Russian locale do: a byte order mark (UTF-8,
// UTF-16LE, UTF-16BE) first; then the Content-Type's charset; then a <meta> declaration in the
// first bytes; then UTF-8 when the whole body is well-formed UTF-8; then the legacy encoding,
// Cyrillic or Latin, its bytes read best in; and windows-1251 when nothing tells. A label nobody
// knows, or of an encoding this build cannot decode, is passed over as if it were not there.
SniffedEncoding sniff_encoding(std::string_view body, std::string_view content_type);

}  // namespace tarvilon
