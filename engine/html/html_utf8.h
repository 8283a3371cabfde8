#pragma once

#include <string>
#include <string_view>

namespace tarvilon {

// Bytes that append_input_text may change or drop: CR and everything outside ASCII. A run
// without them is copied as it stands.
constexpr bool needs_input_care(unsigned char c) { return c == '\r' || c >= 0x80; }

// Appends `text` as the HTML input stream sees it: CR and CR LF become LF, and every byte
// sequence that is not UTF-8 becomes U+FFFD (one per maximal ill-formed subpart).
void append_input_text(std::string& out, std::string_view text);

// True when `text` needs no change from append_input_text.
bool is_clean_input_text(std::string_view text);

}  // namespace tarvilon
