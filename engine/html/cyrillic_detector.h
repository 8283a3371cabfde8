#pragma once

#include <optional>
#include <string_view>

namespace tarvilon {

// Which of the Cyrillic encodings of Russian pages (windows-1251, KOI8-R, IBM866) reads the
// bytes of an undeclared page most like Russian text: its bytes above 0x7F scored by the
// frequency of the letters they stand for in each, a capital inside a lower-case word and
// long consonant runs counting against. Nothing when no candidate reads them as letters
// better than as anything else (a page with no such bytes, or not Russian).
std::optional<std::string_view> guess_cyrillic_encoding(std::string_view bytes);

}  // namespace tarvilon
