#include "html/html_utf8.h"

#include <cstring>

namespace tarvilon {

namespace {

// Length of the well-formed UTF-8 sequence at p, or 0 with `bad` set to the length of the
// maximal ill-formed subpart (at least 1).
std::size_t sequence_length(const unsigned char* p, const unsigned char* end, std::size_t& bad) {
    const unsigned char lead = p[0];
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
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

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
constexpr std::uint64_t LOW_BITS = 0x0101010101010101ULL;

std::uint64_t load_word(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether the eight bytes at p are all ASCII.
bool ascii_word(const unsigned char* p) { return (load_word(p) & HIGH_BITS) == 0; }

// Whether the eight bytes at p are all ASCII and none is CR: a plain copy.
bool plain_word(const unsigned char* p) {
    const std::uint64_t word = load_word(p);
    const std::uint64_t cr = word ^ (LOW_BITS * '\r');  // a zero byte where a CR stood
    return ((word | ((cr - LOW_BITS) & ~cr)) & HIGH_BITS) == 0;
}

// Whether `text` is well-formed UTF-8 throughout, and holds no CR unless `cr_allowed`.
template <bool cr_allowed>
bool is_valid_text(std::string_view text) {
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = p + text.size();
    while (p < end) {
        if (end - p >= 8 && (cr_allowed ? ascii_word(p) : plain_word(p))) {
            p += 8;
            continue;
        }
        if (*p < 0x80) {
            if (!cr_allowed && *p == '\r') return false;
            ++p;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t n = sequence_length(p, end, bad);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

}  // namespace

bool is_well_formed_utf8(std::string_view text) { return is_valid_text<true>(text); }

bool is_clean_input_text(std::string_view text) { return is_valid_text<false>(text); }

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
            p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t n = sequence_length(p, end, bad);
        if (n == 0) {
            out.append(REPLACEMENT_CHARACTER_UTF8);
            p += bad;
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        }
    }
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace tarvilon
