#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

// What the crawl reads of one response's head, taken one header line at a time as the client
// hands them over (status line, fields, the blank line). A status line starts a new response,
// as after an interim 1xx one, and forgets the fields of the one before.
struct ResponseHead {
    enum class Line { status, field, end, other };

    int status = 0;                           // 0 when the status line gives none
    std::string location;                     // trimmed; empty when none or empty
    std::string content_type;                 // trimmed; empty when none
    std::optional<long long> content_length;  // when given as a plain non-negative number
    std::optional<std::string> retry_after;   // trimmed, as sent
    // cf-mitigated or x-amzn-waf-action: what a protection service in front of the site did.
    std::string mitigation;
    bool asks_login = false;             // a WWW-Authenticate with a challenge
    bool encoded = false;                // a Content-Encoding other than identity
    std::optional<std::string> refresh;  // trimmed, as sent

    // An empty Location names no next hop: the 3xx is the answer.
    bool has_location() const { return !location.empty(); }

    // Reads one line, its line break included or not.
    Line read(std::string_view line);
};

}  // namespace tarvilon
