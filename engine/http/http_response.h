#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_text.h"
#include "html/declarative_refresh.h"
#include "results/connection_fault.h"

namespace tarvilon {

// How a request failed, as far as the crawl tells failures apart.
enum class Failure {
    none,
    connection,          // no connection: resolve, refuse, reset, TLS, connect time-out
    read_timeout,        // connected, then no data for the time-out, or the time bound passed
    too_many_redirects,  // more than 30
    body_too_large,      // the page body passed the size bound
    aborted,             // abort() was called
    other,               // anything else, e.g. an address the client refuses
};

struct HttpResponse {
    int status = 0;                          // final status code, when no failure
    std::string content_type;                // of the final response, empty when missing
    std::optional<std::string> retry_after;  // the final response's Retry-After, as sent
    // The final response's cf-mitigated or x-amzn-waf-action: what a protection service in
    // front of the site did with the request ("challenge", "captcha"); empty when neither.
    std::string mitigation;
    // The final response carried a WWW-Authenticate challenge: a browser asks for a login.
    bool asks_login = false;
    std::optional<std::string> refresh;  // the final response's Refresh, as sent
    // A page fetch's HTML body: its first `<meta http-equiv="refresh">` a browser acts on.
    std::optional<DeclarativeRefresh> page_refresh;
    std::vector<double> waits;  // seconds the request waited for a rate limit, one per wait
    // Where the request's redirects led, in wire form; empty when it ended where it was asked.
    std::string final_url;
    int redirects = 0;  // redirects followed to final_url; 0 when final_url is empty
    std::string body;   // only for a page fetch of an HTML page
    Failure failure = Failure::none;
    std::string message;  // the client's wording of the failure
    // A read time-out before any byte of the answer came: the server never answered.
    bool unanswered = false;
    ConnectionFault fault = ConnectionFault::unknown;  // for Failure::connection

    bool ok() const { return failure == Failure::none; }
    // A page is HTML when its Content-Type names "text/html" or XHTML anywhere; a media type's
    // letter case does not count, as for browsers.
    bool is_html() const { return is_html_type(content_type); }
    static bool is_html_type(std::string_view content_type) {
        return contains_ignoring_ascii_case(content_type, "text/html") ||
               contains_ignoring_ascii_case(content_type, "application/xhtml+xml");
    }
};

// A failed request's response; `message` is made valid UTF-8.
HttpResponse failed_response(Failure failure, std::string message,
                             ConnectionFault fault = ConnectionFault::unknown);

}  // namespace tarvilon
