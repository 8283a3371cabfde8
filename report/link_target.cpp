#include "link_target.h"

#include <algorithm>

#include "base/ascii_text.h"

namespace tarvilon {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters kept as written: those an address holds unescaped, "%" aside.
bool kept(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
        case '[':
        case ']':
            return false;
        default:
            return true;
    }
}

// The scheme's length with its "://", when `text` begins with http or https in any case.
std::size_t http_prefix(std::string_view text) {
    for (std::string_view prefix : {std::string_view("http://"), std::string_view("https://")}) {
        if (text.size() >= prefix.size() &&
            equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix))
            return prefix.size();
    }
    return 0;
}

}  // namespace

std::optional<std::string> link_target(std::string_view shown) {
    const std::size_t prefix = http_prefix(shown);
    if (prefix == 0) return std::nullopt;
    std::string_view rest = shown.substr(prefix);
    // Without a path, query or fragment the search gives npos, which std::min turns into the whole
    // length.
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authority_end);
    // The last "@" counts, so one inside a password leaves none of it in the host; an "@" in the
    // path is not looked at.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    if (authority.empty() || authority.front() == '[') return std::nullopt;

    std::string target;
    target.reserve(shown.size());
    for (char c : shown.substr(0, prefix)) target += ascii_lower(c);
    const auto append = [&](std::string_view part) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            const auto c = static_cast<unsigned char>(part[i]);
            // An escape already there is copied, not encoded twice: "%20" stays, while a final
            // "100%" becomes "100%25".
            const bool escape_start =
                c == '%' && i + 2 < part.size() && is_hex(part[i + 1]) && is_hex(part[i + 2]);
            if (kept(c) && (c != '%' || escape_start)) {
                target += static_cast<char>(c);
            } else {
                target += '%';
                // The byte is unsigned, so both halves index 0 to 15: 0xD1 gives "%D1".
                target += HEX_DIGITS[c >> 4];
                target += HEX_DIGITS[c & 0xF];
            }
        }
    };
    append(authority);
    append(rest.substr(authority_end));
    // Measured after encoding, which can triple a byte. A cut address could lead elsewhere, so
    // none is given.
    if (target.size() > MAX_LINK_CHARS) return std::nullopt;
    return target;
}

}  // namespace tarvilon
