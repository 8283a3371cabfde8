#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

inline constexpr std::string_view REPLACEMENT_CHARACTER_UTF8 = "\xEF\xBF\xBD";

// A byte that goes on the character before it: counting the others counts characters.
inline constexpr bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The program's one UTF-8 decoder. At a byte that is not ASCII, p before end: the length of the
// well-formed sequence there, or 0 with `bad` set to the length of the maximal ill-formed
// subpart (at least 1). Inline: the tokenizer's copy loops step over every non-ASCII
// character with it.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end,
                                        std::size_t& bad) {
    const unsigned char lead = p[0];
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range, narrower after some leads
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;  // overlong
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;  // overlong
        if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (p + i >= end || p[i] < lo || p[i] > hi) {
            bad = i;
            return 0;
        }
        lo = 0x80;
        hi = 0xBF;
    }
    return i;
}

// One step of UTF-8 decoding at a position: the code point and its length in bytes, or no code
// point and the length of the maximal ill-formed subpart there (at least 1 byte).
struct Utf8Step {
    std::optional<char32_t> code_point;
    std::size_t length = 1;
};
// Inline: the terminal's escaping steps over every non-ASCII character of a line with it.
inline Utf8Step decode_utf8_at(std::string_view text, std::size_t pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const unsigned char lead = p[0];
    if (lead < 0x80) return {lead, 1};
    std::size_t bad = 0;
    const std::size_t length = utf8_sequence_length(
        p, reinterpret_cast<const unsigned char*>(text.data()) + text.size(), bad);
    if (length == 0) return {std::nullopt, bad};
    // The lead byte keeps 5, 4 or 3 value bits; each continuation byte 6.
    char32_t value = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (p[i] & 0x3Fu);
    return {value, length};
}

// True when `text` is well-formed UTF-8 throughout.
bool is_well_formed_utf8(std::string_view text);

// The one validation loop: whether `text` is well-formed UTF-8 whose ASCII bytes all pass
// `ascii_ok`. `word_ok(p)` says whether the eight bytes at p are ASCII that passes, so that
// plain text goes a word at a time; `block_ok`, when given, the same of 32 bytes.
template <class WordOk, class AsciiOk>
bool utf8_all_of(std::string_view text, WordOk word_ok, AsciiOk ascii_ok,
                 bool (*block_ok)(const unsigned char*) = nullptr) {
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = p + text.size();
    while (p < end) {
        if (block_ok && end - p >= 32 && block_ok(p)) {
            p += 32;
            continue;
        }
        if (end - p >= 8 && word_ok(p)) {
            p += 8;
            continue;
        }
        if (*p < 0x80) {
            if (!ascii_ok(*p)) return false;
            ++p;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t n = utf8_sequence_length(p, end, bad);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

// `text` with every maximal ill-formed subpart replaced by U+FFFD; well-formed text unchanged.
std::string repaired_utf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace tarvilon
