#pragma once

#include <string>
#include <string_view>

namespace tarvilon {

// Decodes the character reference that starts right after an '&' at the front of `rest`.
// Appends the replacement text (or "&" when there is no reference) to `out` and returns how
// many bytes of `rest` it used. Bytes it leaves unused are ordinary text for the caller.
// `in_attribute` applies the legacy rule: a name without ';' followed by '=' or an ASCII
// letter or digit is left as it is written.
std::size_t decode_character_reference(std::string_view rest, bool in_attribute, std::string& out);

}  // namespace tarvilon
