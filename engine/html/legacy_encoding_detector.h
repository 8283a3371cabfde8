#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarvilon {

// How many bytes at the start of a page the detector reads: plenty of words to tell by, and a
// large page costs no more than a small one.
inline constexpr std::size_t DETECTOR_BYTES = 64 * 1024;
// And of those, how many bytes above 0x7F at most: a few thousand letters tell as surely as
// tens of thousands, and a page all in Cyrillic costs no more than a Latin one.
inline constexpr std::size_t DETECTOR_UPPER_BYTES = 8 * 1024;

// Which legacy encoding reads the first DETECTOR_BYTES bytes of an undeclared page most like
// text: the Cyrillic encodings of Russian pages (windows-1251, KOI8-R, IBM866) or the Latin ones
// of western and central European pages (windows-1252; windows-1250 and ISO-8859-2). Its bytes
// above 0x7F are scored by how often the letters they stand for occur in each language written
// in the encoding; a capital inside a lower-case word, a Cyrillic letter inside a word of ASCII
// letters, a word of accented Latin letters alone and long consonant runs count against.
// Nothing when no candidate reads them as letters better than as anything else (a page with no
// such bytes, or in none of these languages).
std::optional<std::string_view> guess_legacy_encoding(std::string_view page);

}  // namespace tarvilon
