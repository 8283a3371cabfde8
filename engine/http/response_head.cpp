/*
 * Parses a response head line by line into the fields of ResponseHead. read() sorts each line into
 * status line, field, blank line or anything else, and the helpers above it turn the raw text into
 * values. State builds up in the object across calls until the next status line resets it, so
 * lines must come in the order received.
 */
#include "http/response_head.h"

#include "base/ascii_text.h"

namespace tarvilon {

namespace {

constexpr int STATUS_LIMIT = 9999;  // more digits than a status has: not read further

std::string_view trimmed(std::string_view value) {
    const char* spaces = " \t\r\n";
    const std::size_t begin = value.find_first_not_of(spaces);
    if (begin == std::string_view::npos) return {};
    return value.substr(begin, value.find_last_not_of(spaces) - begin + 1);
}

// The status code after the protocol: its leading digits, within the bound. The line is not
// zero-terminated, so nothing reads past it.
int status_of(std::string_view line) {
    // "HTTP/1.1 404 Not Found" gives 404; no space, or no digit right after it, gives 0.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    int status = 0;
    for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        status = status * 10 + (line[i] - '0');
        // Checked at each digit, so `status` never passes 99999 and cannot overflow.
        if (status > STATUS_LIMIT) return 0;
    }
    return status;
}

std::optional<long long> length_of(std::string_view value) {
    if (value.empty() || value.size() > 18) return std::nullopt;  // 18 digits fit a long long
    long long length = 0;
    for (const char c : value) {
        // A sign, an inner space or a list such as "5, 5" gives no length rather than a partial
        // one.
        if (c < '0' || c > '9') return std::nullopt;
        length = length * 10 + (c - '0');
    }
    return length;
}

}  // namespace

ResponseHead::Line ResponseHead::read(std::string_view line) {
    // Tested before the colon search, since a reason phrase may hold a colon.
    if (line.starts_with("HTTP/")) {
        *this = ResponseHead{};
        status = status_of(line);
        return Line::status;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return trimmed(line).empty() ? Line::end : Line::other;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (equals_ignoring_ascii_case(name, "content-type")) {
        content_type = value;
    } else if (equals_ignoring_ascii_case(name, "location")) {
        location = value;
    } else if (equals_ignoring_ascii_case(name, "content-length")) {
        content_length = length_of(value);
    } else if (equals_ignoring_ascii_case(name, "retry-after")) {
        retry_after = std::string(value);
    } else if (equals_ignoring_ascii_case(name, "cf-mitigated") ||
               equals_ignoring_ascii_case(name, "x-amzn-waf-action")) {
        mitigation = value;
    } else if (equals_ignoring_ascii_case(name, "refresh")) {
        // The first Refresh counts, while a repeated Location or Content-Type replaces the earlier
        // one.
        if (!refresh) refresh = std::string(value);
    } else if (equals_ignoring_ascii_case(name, "www-authenticate")) {
        asks_login = asks_login || !value.empty();
    } else if (equals_ignoring_ascii_case(name, "content-encoding")) {
        // Once set it stays set: a later "identity" does not undo an earlier "gzip".
        encoded = encoded || (!value.empty() && !equals_ignoring_ascii_case(value, "identity"));
    }
    return Line::field;
}

}  // namespace tarvilon
