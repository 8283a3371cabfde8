#pragma once

#include <optional>
#include <string_view>

// The character encodings of web pages, by the names browsers give them ("windows-1251",
// "KOI8-R", "UTF-8"). A name is always one of the constants below or a name from the label
// table, so a std::string_view of it stays valid for the whole process.
namespace tarvilon {

inline constexpr std::string_view ENCODING_UTF8 = "UTF-8";
inline constexpr std::string_view ENCODING_UTF16LE = "UTF-16LE";
inline constexpr std::string_view ENCODING_UTF16BE = "UTF-16BE";
inline constexpr std::string_view ENCODING_WINDOWS_1251 = "windows-1251";
inline constexpr std::string_view ENCODING_WINDOWS_1252 = "windows-1252";
inline constexpr std::string_view ENCODING_KOI8_R = "KOI8-R";
inline constexpr std::string_view ENCODING_IBM866 = "IBM866";
// Decodes any input to one U+FFFD: the labels of encodings that could smuggle markup past a
// reader that does not know them (ISO-2022-KR, HZ) name it.
inline constexpr std::string_view ENCODING_REPLACEMENT = "replacement";
// Bytes 0x80 to 0xFF as U+F780 to U+F7FF.
inline constexpr std::string_view ENCODING_X_USER_DEFINED = "x-user-defined";

// The encoding a label names, as browsers read labels: ASCII whitespace around it ignored,
// letters in any case. Nothing for a label nobody knows.
std::optional<std::string_view> encoding_for_label(std::string_view label);

}  // namespace tarvilon
