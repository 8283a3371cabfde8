/*
 * Turns the text after an '&' into UTF-8 appended to the caller's string and reports how many of
 * its bytes were used. The entry point picks a path from the first byte: '#' leads to the numeric
 * decoder, an ASCII letter or digit to the table search, and anything else is a bare '&'. Every
 * failure appends '&' and returns 0, so the caller resumes right after the ampersand and reads the
 * following bytes as plain text. Nothing is remembered between calls.
 */
#include "html/html_character_references.h"

#include <algorithm>
#include <cstdint>

#include "base/utf8.h"
#include "html/named_character_references.h"

namespace tarvilon {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds upper case onto lower; bytes from 0x80 up miss the range whether char is
// signed or not.
bool is_ascii_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_ascii_alnum(char c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    const char l = static_cast<char>(c | 0x20);
    if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    return -1;
}

// Windows-1252 meanings of the C1 controls, which numeric references are read as.
constexpr char16_t C1_REPLACEMENTS[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::uint32_t PAST_UNICODE = 0x110000;

std::size_t decode_numeric(std::string_view rest, std::string& out) {
    // rest[0] is '#'.
    std::size_t i = 1;
    const bool hex = i < rest.size() && (rest[i] == 'x' || rest[i] == 'X');
    if (hex) ++i;
    const std::size_t digits_start = i;
    std::uint32_t code = 0;
    // The clamp keeps code at 0x110000 or less, so the next step, at most 0x110000 * 16 + 15, fits
    // in 32 bits however many digits follow.
    for (; i < rest.size(); ++i) {
        const int d = hex ? hex_value(rest[i]) : (is_ascii_digit(rest[i]) ? rest[i] - '0' : -1);
        if (d < 0) break;
        // Saturate: every value past Unicode ends the same way.
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d),
                                       PAST_UNICODE);
    }
    // No digit was read, as in "#x;": the '&' stands for itself and "#x;" stays text.
    if (i == digits_start) {
        out.push_back('&');
        return 0;
    }
    if (i < rest.size() && rest[i] == ';') ++i;
    // "#150;" gives code 0x96, so entry 0x16 (22) of the table turns it into U+2013, and 5 is
    // returned.
    if (code == 0 || code >= PAST_UNICODE || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    else if (code >= 0x80 && code <= 0x9F)
        code = C1_REPLACEMENTS[code - 0x80];
    append_utf8(out, static_cast<char32_t>(code));
    return i;
}

std::size_t decode_named(std::string_view rest, bool in_attribute, std::string& out) {
    // Narrow the sorted table one character at a time; the longest full name seen wins.
    const NamedCharacterReference* lo = NAMED_CHARACTER_REFERENCES;
    const NamedCharacterReference* hi =
        NAMED_CHARACTER_REFERENCES + NAMED_CHARACTER_REFERENCE_COUNT;
    const NamedCharacterReference* best = nullptr;
    const std::size_t limit = std::min(rest.size(), LONGEST_NAMED_CHARACTER_REFERENCE);
    for (std::size_t k = 0; k < limit && lo != hi; ++k) {
        const char c = rest[k];
        lo = std::lower_bound(lo, hi, c, [k](const NamedCharacterReference& r, char ch) {
            return r.name.size() <= k || r.name[k] < ch;
        });
        hi = std::upper_bound(lo, hi, c, [k](char ch, const NamedCharacterReference& r) {
            return r.name.size() > k && ch < r.name[k];
        });
        // Shorter names sort first, so a name that ends exactly at this character can only be at
        // lo.
        if (lo != hi && lo->name.size() == k + 1) best = lo;
        if (c == ';') break;
    }
    if (best == nullptr) {
        out.push_back('&');
        return 0;
    }
    const std::size_t used = best->name.size();
    if (in_attribute && best->name.back() != ';' && used < rest.size() &&
        (rest[used] == '=' || is_ascii_alnum(rest[used]))) {
        out.push_back('&');
        return 0;
    }
    out.append(best->utf8);
    return used;
}

}  // namespace

std::size_t decode_character_reference(std::string_view rest, bool in_attribute, std::string& out) {
    if (!rest.empty() && rest[0] == '#') return decode_numeric(rest, out);
    if (!rest.empty() && is_ascii_alnum(rest[0])) return decode_named(rest, in_attribute, out);
    out.push_back('&');
    return 0;
}

}  // namespace tarvilon
