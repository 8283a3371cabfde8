/*
 * Turns refresh text into a delay and an optional address in one left-to-right pass, where a
 * single index only moves forward. Text that breaks the delay syntax gives no result, while text
 * ending after the delay gives a result without an address. Nothing is resolved or validated as a
 * URL here.
 */
#include "http/refresh_content.h"

#include <limits>

#include "base/ascii_text.h"

namespace tarvilon {

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<RefreshContent> parse_refresh_content(std::string_view content) {
    std::size_t at = 0;
    const auto skip_white = [&] {
        while (at < content.size() && is_white(content[at])) ++at;
    };
    // Past the end this gives '\0', which matches no separator, digit or dot, so callers need no
    // bounds check.
    const auto here = [&] { return at < content.size() ? content[at] : '\0'; };
    skip_white();
    RefreshContent refresh;
    constexpr std::uint32_t largest = std::numeric_limits<std::uint32_t>::max();
    const std::size_t digits = at;
    for (; at < content.size() && is_digit(content[at]); ++at) {
        const auto digit = static_cast<std::uint32_t>(content[at] - '0');
        // Tested before multiplying, so the sum cannot wrap: at 429496729 a digit 5 still fits, a
        // 6 gives the largest value, which further digits keep.
        refresh.delay_seconds = refresh.delay_seconds > (largest - digit) / 10
                                    ? largest
                                    : refresh.delay_seconds * 10 + digit;
    }
    // ".5" passes with delay 0.
    if (at == digits && here() != '.') return std::nullopt;
    while (at < content.size() && (is_digit(content[at]) || content[at] == '.')) ++at;
    if (at == content.size()) return refresh;
    if (here() != ';' && here() != ',' && !is_white(here())) return std::nullopt;
    skip_white();
    // One separator at most: "5;;a" yields the address ";a".
    if (here() == ';' || here() == ',') ++at;
    skip_white();
    if (at == content.size()) return refresh;
    std::string_view rest = content.substr(at);
    // "url" and "=" are skipped only together; otherwise the address begins at the "u".
    if (rest.size() >= 3 && equals_ignoring_ascii_case(rest.substr(0, 3), "url")) {
        std::size_t after = 3;
        while (after < rest.size() && is_white(rest[after])) ++after;
        if (after < rest.size() && rest[after] == '=') {
            ++after;
            while (after < rest.size() && is_white(rest[after])) ++after;
            rest = rest.substr(after);
        }
    }
    if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"')) {
        const char quote = rest.front();
        rest = rest.substr(1);
        // Without a closing quote, find gives npos and the whole rest is kept.
        rest = rest.substr(0, rest.find(quote));
    }
    // "5;url=" sets an empty string here, distinct from no address.
    refresh.url = std::string(rest);
    return refresh;
}

}  // namespace tarvilon
