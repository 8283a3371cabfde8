#include "http/link_check.h"

#include "base/ascii_text.h"
#include "base/unicode_text.h"
#include "http/http_session.h"

namespace tarvilon {

namespace {

constexpr std::size_t ERROR_TEXT_LIMIT = 80;  // characters of a client's own failure message

}  // namespace

bool is_rate_limit(const HttpResponse& response) {
    return response.ok() &&
           (response.status == 429 || (response.status == 503 && response.retry_after));
}

bool head_needs_get(const HttpResponse& response) {
    return response.ok() && response.status >= 400 && response.status <= 599 &&
           !is_rate_limit(response);
}

bool is_bot_protection(const HttpResponse& response) {
    if (!response.ok()) return false;
    // 999 is no HTTP status; one large site answers every client it takes for a bot with it.
    if (response.status == 999) return true;
    // Only what a protection service says in a header of its own: cf-mitigated is set on the
    // answers it gives instead of the site ("challenge"), x-amzn-waf-action on those of another
    // ("challenge", "captcha"). A page's text is not read: a check closes its GET unread, and
    // an error page that merely looks like a challenge is still an error.
    if (response.status != 403 && response.status != 503) return false;
    return equals_ignoring_ascii_case(response.mitigation, "challenge") ||
           equals_ignoring_ascii_case(response.mitigation, "captcha");
}

CheckResult check_result(const HttpResponse& response) {
    if (is_bot_protection(response)) return {response.status, std::string(ERROR_BOT_PROTECTION)};
    if (response.ok()) return {response.status, std::nullopt};
    switch (response.failure) {
        case Failure::connection:
            return {std::nullopt, std::string(ERROR_CONNECTION)};
        case Failure::read_timeout:
            return {std::nullopt, std::string(ERROR_READ_TIMEOUT)};
        case Failure::too_many_redirects:
            return {std::nullopt, std::string(ERROR_TOO_MANY_REDIRECTS)};
        default:
            return {std::nullopt, first_chars(response.message, ERROR_TEXT_LIMIT)};
    }
}

}  // namespace tarvilon
