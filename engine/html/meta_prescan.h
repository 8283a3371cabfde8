#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarvilon {

// How many bytes at the start of a page the prescan reads.
inline constexpr std::size_t PRESCAN_BYTES = 1024;

// The encoding a page declares in a <meta charset> or <meta http-equiv="Content-Type"
// content="...charset=..."> within its first PRESCAN_BYTES bytes, read the way browsers read
// them before any decoding: comments and other tags skipped, the first meta that names a known
// encoding wins, UTF-16 read as UTF-8 and x-user-defined as windows-1252 (a page that could
// say so in ASCII is not UTF-16). Nothing when there is none or the bytes end inside a tag.
std::optional<std::string_view> prescan_meta_charset(std::string_view page);

// The encoding named by "charset=" in the content attribute of such a meta: the first
// "charset" followed by "=", its value quoted or up to whitespace or ";". Nothing when the
// value is missing, an unclosed quote or an unknown label.
std::optional<std::string_view> charset_from_meta_content(std::string_view content);

}  // namespace tarvilon
