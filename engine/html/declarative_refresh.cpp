#include "html/declarative_refresh.h"

#include <limits>

namespace tarvilon {

namespace {

constexpr bool is_ascii_white_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c, char lower) { return c == lower || c == lower - ('a' - 'A'); }

}  // namespace

std::optional<DeclarativeRefresh> parse_declarative_refresh(std::string_view content) {
    std::size_t at = 0;
    const auto here = [&] { return at < content.size() ? content[at] : '\0'; };
    const auto skip_white_space = [&] {
        while (at < content.size() && is_ascii_white_space(content[at])) ++at;
    };
    skip_white_space();
    DeclarativeRefresh refresh;
    constexpr std::uint32_t largest = std::numeric_limits<std::uint32_t>::max();
    const std::size_t digits_from = at;
    for (; at < content.size() && is_ascii_digit(content[at]); ++at) {
        const auto digit = static_cast<std::uint32_t>(content[at] - '0');
        refresh.delay_seconds = refresh.delay_seconds > (largest - digit) / 10
                                    ? largest
                                    : refresh.delay_seconds * 10 + digit;
    }
    // A delay that starts with "." is 0 ("." and what follows it are skipped below).
    if (at == digits_from && here() != '.') return std::nullopt;
    while (at < content.size() && (is_ascii_digit(content[at]) || content[at] == '.')) ++at;
    if (at < content.size()) {
        const char c = content[at];
        if (c != ';' && c != ',' && !is_ascii_white_space(c)) return std::nullopt;
        skip_white_space();
        if (here() == ';' || here() == ',') ++at;
        skip_white_space();
    }
    if (at == content.size()) return refresh;
    // Without a whole "url =", the address starts where "url" began.
    std::size_t url_from = at;
    const auto after_url_keyword = [&]() -> bool {
        if (!is_letter(here(), 'u')) return true;  // straight to the quotes
        ++at;
        if (!is_letter(here(), 'r')) return false;
        ++at;
        if (!is_letter(here(), 'l')) return false;
        ++at;
        skip_white_space();
        if (here() != '=') return false;
        ++at;
        skip_white_space();
        return true;
    };
    std::string_view url;
    if (after_url_keyword()) {
        const char quote = here();
        if (quote == '\'' || quote == '"') ++at;
        url = content.substr(at);
        if (quote == '\'' || quote == '"') url = url.substr(0, url.find(quote));
    } else {
        url = content.substr(url_from);
    }
    refresh.url = std::string(url);
    return refresh;
}

}  // namespace tarvilon
