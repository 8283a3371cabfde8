#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvilon {

inline constexpr std::string_view REPLACEMENT_CHARACTER_UTF8 = "\xEF\xBF\xBD";

// Bytes that append_input_text may change or drop: CR and everything outside ASCII. A run
// without them is copied as it stands.
constexpr bool needs_input_care(unsigned char c) { return c == '\r' || c >= 0x80; }

// Appends `text` as the HTML input stream sees it: CR and CR LF become LF, and every byte
// sequence that is not UTF-8 becomes U+FFFD (one per maximal ill-formed subpart).
void append_input_text(std::string& out, std::string_view text);

// True when `text` is well-formed UTF-8 throughout.
bool is_well_formed_utf8(std::string_view text);

// True when `text` needs no change from append_input_text.
bool is_clean_input_text(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace tarvilon
