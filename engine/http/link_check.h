#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvilon {

struct HttpResponse;

// The outcome of one link check: a final status, or no status and an error text.
struct CheckResult {
    std::optional<int> status;
    std::optional<std::string> error;
    std::vector<double> waits{};  // seconds waited for the server's rate limit, one per wait
    // Where the check's redirects led, as shown (display_form); empty when it ended where it
    // was asked. With it, how many redirects were followed to get there.
    std::string redirected_to{};
    int redirects = 0;
};

// The answer is a protection service's refusal of automatic clients, not a broken link.
bool is_bot_protection(const HttpResponse& response);

// A 401 with a WWW-Authenticate challenge: the browser asks for a login, so the link is neither
// plainly broken nor seen to work. A 401 without one is an error page like any other.
bool is_login_required(const HttpResponse& response);

// A rate limit: 429, or 503 with a Retry-After. Asked again later, never confirmed with a GET.
bool is_rate_limit(const HttpResponse& response);

// How long a Retry-After asks to wait, in seconds from `now` (seconds since the epoch): a
// number of seconds, or an HTTP date (the past gives 0). Nothing when it is neither.
std::optional<double> retry_after_seconds(std::string_view value, long long now);

// A check answered with a rate limit is asked again after the time the server gives, at most
// twice and for at most this long in all; without a time, after 2 s, then 4 s.
inline constexpr int RATE_LIMIT_RETRIES = 2;
inline constexpr double RATE_LIMIT_WAIT_BOUND = 30;
// The wait before asking again, after `retries` retries that waited `waited` seconds in all;
// nothing when the check is to take this answer: not a rate limit, no retries left, or the
// server asks for longer than the bound leaves.
std::optional<double> rate_limit_wait(const HttpResponse& response, int retries, double waited,
                                      long long now);

// The answer to a check's HEAD is not the verdict: a 4xx or 5xx but a rate limit. Servers
// refuse HEAD (405, 501) or answer it with errors (404, 403, 400, 500) while GET works, so the
// check asks again with a GET, closed once its headers are in.
bool head_needs_get(const HttpResponse& response);

// The check's result from its final response.
CheckResult check_result(const HttpResponse& response);

// What a connection failure was, in Russian ("хост не найден", "соединение отклонено", ...);
// empty for a kind the client does not tell, or another failure.
std::string_view connection_fault_text(const HttpResponse& response);

// Why a page could not be loaded, from its failed response: a connection failure or too many
// redirects in Russian with the client's own words after it in brackets, anything else in the
// client's (or our own) words.
std::string load_failure_text(const HttpResponse& response);

// Why a start page ends the run: it could not be loaded (load_failure_text), or it answered
// with a protection service's block, a login challenge or a rate limit still in force.
std::string start_failure_text(const HttpResponse& response);

}  // namespace tarvilon
