#include "http/link_check.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "base/ascii_text.h"
#include "base/unicode_text.h"
#include "http/http_session.h"
#include "results/run_texts.h"
#include "url/url_rules.h"

namespace tarvilon {

namespace {

constexpr std::size_t ERROR_TEXT_LIMIT = 80;  // characters of a client's own failure message

}  // namespace

std::string_view connection_fault_text(const HttpResponse& response) {
    if (response.failure != Failure::connection) return {};
    return connection_fault_words(response.fault);
}

bool is_rate_limit(const HttpResponse& response) {
    return response.ok() &&
           (response.status == 429 || (response.status == 503 && response.retry_after));
}

std::optional<double> retry_after_seconds(std::string_view value, long long now) {
    if (value.empty()) return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        double seconds = 0;
        for (char c : value) seconds = std::min(seconds * 10 + (c - '0'), 1e12);
        return seconds;
    }
    // curl reads the three date forms HTTP allows (and a few more).
    const std::string date(value);
    const time_t at = curl_getdate(date.c_str(), nullptr);
    if (at < 0) return std::nullopt;
    return std::max(0.0, static_cast<double>(static_cast<long long>(at) - now));
}

std::optional<double> rate_limit_wait(const HttpResponse& response, int retries, double waited,
                                      long long now) {
    if (!is_rate_limit(response) || retries >= RATE_LIMIT_RETRIES) return std::nullopt;
    std::optional<double> wait;
    if (response.retry_after) wait = retry_after_seconds(*response.retry_after, now);
    // No time, or one that cannot be read: waits that grow, as for no Retry-After.
    if (!wait) wait = retries == 0 ? 2.0 : 4.0;
    if (waited + *wait > RATE_LIMIT_WAIT_BOUND) return std::nullopt;
    return wait;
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

bool is_login_required(const HttpResponse& response) {
    return response.ok() && response.status == 401 && response.asks_login;
}

namespace {

// The wait a rate limit still asks for, when it says.
std::optional<double> rate_limit_asks(const HttpResponse& response) {
    if (!response.retry_after) return std::nullopt;
    return retry_after_seconds(*response.retry_after, static_cast<long long>(std::time(nullptr)));
}

// Why a rate limit that the check stopped waiting for is its verdict.
std::string rate_limit_text(const HttpResponse& response) {
    return rate_limit_error_text(rate_limit_asks(response));
}

CheckResult verdict(const HttpResponse& response) {
    if (is_bot_protection(response)) return {response.status, std::string(TEXT_BOT_PROTECTION)};
    if (is_login_required(response)) return {response.status, std::string(TEXT_LOGIN_REQUIRED)};
    if (is_rate_limit(response)) return {response.status, rate_limit_text(response)};
    if (response.ok()) return {response.status, std::nullopt};
    switch (response.failure) {
        case Failure::connection:
            return {std::nullopt,
                    connection_error_text(response.fault,
                                          first_chars(response.message, ERROR_TEXT_LIMIT))};
        case Failure::read_timeout:
            return {std::nullopt, std::string(TEXT_READ_TIMEOUT)};
        case Failure::too_many_redirects:
            return {std::nullopt, std::string(TEXT_TOO_MANY_REDIRECTS)};
        default:
            return {std::nullopt, first_chars(link_error_text(response.message), ERROR_TEXT_LIMIT)};
    }
}

}  // namespace

CheckResult check_result(const HttpResponse& response) {
    CheckResult result = verdict(response);
    result.waits = response.waits;
    if (!response.final_url.empty()) {
        result.redirected_to = display_form(normalize_url_as_written(response.final_url));
        result.redirects = response.redirects;
    }
    return result;
}

std::string load_failure_text(const HttpResponse& response) {
    if (response.failure == Failure::connection)
        return connection_failure_reason(connection_fault_text(response), response.message);
    if (response.failure == Failure::too_many_redirects)
        return redirects_failure_reason(response.message);
    return response.message;
}

std::string start_failure_text(const HttpResponse& response) {
    if (is_bot_protection(response)) return blocked_start_text(response.status);
    if (is_login_required(response)) return login_start_text(response.status);
    if (is_rate_limit(response))
        return rate_limited_start_text(response.status, rate_limit_asks(response));
    return load_failure_text(response);
}

}  // namespace tarvilon
