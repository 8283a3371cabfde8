/*
 * Copies plain runs in bulk, tested eight bytes at a time, and stops only for a CR or a non-ASCII
 * sequence, which it handles singly.
 */
#include "html/html_utf8.h"

#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace tarvilon {

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
constexpr std::uint64_t LOW_BITS = 0x0101010101010101ULL;

std::uint64_t load_word(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether the eight bytes at p are all ASCII and none is CR: a plain copy.
bool plain_word(const unsigned char* p) {
    const std::uint64_t word = load_word(p);
    const std::uint64_t cr = word ^ (LOW_BITS * '\r');  // a zero byte where a CR stood
    // In a zero byte of cr, subtracting 1 sets the high bit, and ~cr masks out bytes whose high
    // bit was set before: a CR gives 00, then FF, so the result is nonzero.
    return ((word | ((cr - LOW_BITS) & ~cr)) & HIGH_BITS) == 0;
}

}  // namespace

bool is_clean_input_text(std::string_view text) {
    return utf8_all_of(text, plain_word, [](unsigned char c) { return c != '\r'; });
}

void append_input_text(std::string& out, std::string_view text) {
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = p + text.size();
    while (p < end) {
        auto run = p;
        while (end - run >= 8 && plain_word(run)) run += 8;
        while (run < end && !needs_input_care(*run)) ++run;
        out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(run - p));
        p = run;
        if (p == end) break;
        if (*p == '\r') {
            out.push_back('\n');
            // The pair is seen only within one text: a CR LF split over two calls gives two LFs.
            p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t n = utf8_sequence_length(p, end, bad);
        if (n == 0) {
            out.append(REPLACEMENT_CHARACTER_UTF8);
            // bad has to be at least 1 here, or the loop would not advance.
            p += bad;
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        }
    }
}

}  // namespace tarvilon
