#include "cell_text.h"

#include <algorithm>

#include "base/utf8.h"

namespace tarvilon {

namespace {

constexpr std::string_view NONCHAR_FFFE = "\xEF\xBF\xBE";
constexpr std::string_view NONCHAR_FFFF = "\xEF\xBF\xBF";
constexpr std::string_view ESCAPED_FFFE = "_xFFFE_";
constexpr std::string_view ESCAPED_FFFF = "_xFFFF_";
constexpr std::string_view ESCAPED_UNDERSCORE = "_x005F_";
// "_x", four hex digits and the character after them.
constexpr std::size_t ESCAPE_LENGTH = 7;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool is_noncharacter_at(std::string_view text, std::size_t i) {
    const std::string_view rest = text.substr(i);
    return rest.starts_with(NONCHAR_FFFE) || rest.starts_with(NONCHAR_FFFF);
}

// Whether the character at `i` is stored as an escape, by this code or by libxlsxwriter (which
// escapes C0 controls but tab and line feed; all of them count here, which is only safer).
bool stored_as_escape_at(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) < 0x20 || is_noncharacter_at(text, i);
}

// Whether the "_" at `i` would start an escape in the stored text.
bool starts_escape_at(std::string_view text, std::size_t i) {
    if (text[i] != '_' || text.size() < i + ESCAPE_LENGTH || text[i + 1] != 'x') return false;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        if (!is_hex(text[k])) return false;
    }
    return text[i + 6] == '_' || stored_as_escape_at(text, i + 6);
}

// Whether `text` is stored as it stands: ASCII, short enough, and with no "_" that could start
// an escape. Most cells (addresses, numbers, the fixed texts) are.
bool stored_as_is(std::string_view text) {
    if (text.size() > std::min(MAX_CELL_CHARS, MAX_STORED_CHARS)) return false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '_') return false;
    }
    return true;
}

}  // namespace

std::string_view fit_cell_text(std::string_view text) {
    // Every UTF-8 byte is at most one UTF-16 unit, so short texts need no counting.
    if (text.size() <= MAX_CELL_CHARS) return text;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (is_utf8_continuation(byte)) continue;  // same character
        const std::size_t width = byte >= 0xF0 ? 2 : 1;
        if (units + width > MAX_CELL_CHARS) return text.substr(0, i);
        units += width;
    }
    return text;
}

std::string stored_cell_text(std::string_view text) {
    std::string out;
    store_cell_text(text, out);
    return out;
}

void store_cell_text(std::string_view text, std::string& out) {
    if (stored_as_is(text)) {
        out.assign(text);
        return;
    }
    // A byte that is not UTF-8 would leave the whole sheet unreadable; it becomes U+FFFD.
    if (!is_well_formed_utf8(text)) {
        store_cell_text(repaired_utf8(text), out);
        return;
    }
    std::string_view shown = fit_cell_text(text);
    // The escapes lengthen the stored form; cut before the first character whose stored form no
    // longer fits. Cutting removes only what follows, so the stored form of the cut text is no
    // longer than counted here.
    // libxlsxwriter counts every byte but UTF-8 continuation bytes, and so does this.
    std::size_t stored = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (is_utf8_continuation(static_cast<unsigned char>(shown[i]))) continue;
        const bool escaped = starts_escape_at(shown, i) || is_noncharacter_at(shown, i);
        const std::size_t width = escaped ? ESCAPE_LENGTH : 1;
        if (stored + width > MAX_STORED_CHARS) {
            shown = shown.substr(0, i);
            break;
        }
        stored += width;
    }

    out.clear();
    out.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size();) {
        if (starts_escape_at(shown, i)) {
            out += ESCAPED_UNDERSCORE;
            i += 1;
        } else if (shown.substr(i).starts_with(NONCHAR_FFFE)) {
            out += ESCAPED_FFFE;
            i += NONCHAR_FFFE.size();
        } else if (shown.substr(i).starts_with(NONCHAR_FFFF)) {
            out += ESCAPED_FFFF;
            i += NONCHAR_FFFF.size();
        } else {
            out += shown[i];
            i += 1;
        }
    }
}

}  // namespace tarvilon
