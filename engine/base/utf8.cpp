#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace tarvilon {

namespace {

// Whether the eight bytes at p are all ASCII.
bool ascii_word(const unsigned char* p) {
    std::uint64_t word;
    // Copied rather than read through a cast pointer, because p can stand at any alignment.
    std::memcpy(&word, p, sizeof word);
    // An ASCII byte has its top bit clear, so one test of the eight top bits covers the whole word
    // in either byte order.
    return (word & 0x8080808080808080ULL) == 0;
}

// Whether the 32 bytes at p are all ASCII.
bool ascii_block(const unsigned char* p) {
    std::uint64_t words[4];
    std::memcpy(words, p, sizeof words);
    return ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0;
}

}  // namespace

bool is_well_formed_utf8(std::string_view text) {
    // Every page body passes here, most of it ASCII.
    return utf8_all_of(
        text, ascii_word, [](unsigned char) { return true; }, ascii_block);
}

std::string repaired_utf8(std::string_view text) {
    if (is_well_formed_utf8(text)) return std::string(text);
    std::string out;
    // A replacement takes three bytes and may stand for a single bad one, so the result can
    // outgrow the input; the spare eight bytes cover four such cases before a reallocation.
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decode_utf8_at(text, i);
        if (step.code_point) {
            out.append(text.substr(i, step.length));
        } else {
            out.append(REPLACEMENT_CHARACTER_UTF8);
        }
        // The length is at least 1 for ill-formed input too, so the loop always advances.
        i += step.length;
    }
    return out;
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
