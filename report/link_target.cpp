/*
 * Turns a shown address into a hyperlink target by splitting off the scheme, cutting the authority
 * from the rest, dropping the user information and percent-encoding both parts. Each check that
 * fails ends in no target.
 */
#include "link_target.h"

#include <algorithm>

#include "base/ascii_text.h"
#include "url/url_rules.h"

namespace tarvilon {

namespace {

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
    // Without a delimiter find_first_of gives npos, which min turns into the whole length.
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authority_end);
    // Searched in the authority alone, so an "@" in a path stays; the last one counts, so
    // "a@b@host" leaves "host".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    if (authority.empty() || authority.front() == '[') return std::nullopt;

    std::string target;
    target.reserve(shown.size());
    for (char c : shown.substr(0, prefix)) target += ascii_lower(c);
    // Brackets too, which the writer would escape otherwise.
    append_wire_encoded(target, authority, "[]");
    append_wire_encoded(target, rest.substr(authority_end), "[]");
    // Measured after encoding, which can make the target longer than `shown`.
    if (target.size() > MAX_LINK_CHARS) return std::nullopt;
    return target;
}

}  // namespace tarvilon
