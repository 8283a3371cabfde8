#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarvilon {

// How many bytes at the start of a page the detector reads: plenty of words to tell by, and a
// large page costs no more than a small one.
inline constexpr std::size_t DETECTOR_BYTES = 64 * 1024;

// Which of the Cyrillic encodings of Russian pages (windows-1251, KOI8-R, IBM866) reads the
// first DETECTOR_BYTES bytes of an undeclared page most like Russian text: its bytes above 0x7F
// scored by the frequency of the letters they stand for in each, a capital inside a lower-case word
// and long consonant runs counting against. Nothing when no candidate reads them as letters better
// than as anything else (a page with no such bytes, or not Russian).
std::optional<std::string_view> guess_cyrillic_encoding(std::string_view page);

}  // namespace tarvilon
