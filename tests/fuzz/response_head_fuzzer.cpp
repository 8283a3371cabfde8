// A response's head on arbitrary bytes, one line at a time as the client hands them to the
// session: no crash, no read past a line, trimmed fields, and what a check makes of the result
// (a GET after the HEAD, a rate limit's wait, the verdict) within its bounds. Lines end at "\n",
// which stays part of the line, as it does in the client's header callback.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "html/declarative_refresh.h"
#include "http/http_session.h"
#include "http/link_check.h"
#include "http/response_head.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool is_trimmed(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return text.empty() || (!space(text.front()) && !space(text.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvilon;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ResponseHead head;
    std::size_t begin = 0;
    while (begin < input.size()) {
        const std::size_t end = input.find('\n', begin);
        const std::size_t stop = end == std::string_view::npos ? input.size() : end + 1;
        // A copy of exactly the line, so that a read past it is the sanitizer's to see.
        const std::string line(input.substr(begin, stop - begin));
        head.read(std::string_view(line.data(), line.size()));
        begin = stop;

        require(head.status >= 0 && head.status <= 9999);
        require(head.has_location() == !head.location.empty());
        require(is_trimmed(head.location) && is_trimmed(head.content_type) &&
                is_trimmed(head.mitigation) && is_trimmed(head.retry_after.value_or("")));
        require(!head.content_length || *head.content_length >= 0);
    }

    HttpResponse response;
    response.status = head.status;
    response.content_type = head.content_type;
    response.retry_after = head.retry_after;
    response.mitigation = head.mitigation;
    response.asks_login = head.asks_login;
    require(!(head_needs_get(response) && is_rate_limit(response)));
    if (head.refresh) {
        require(is_trimmed(*head.refresh));
        if (const std::optional<DeclarativeRefresh> refresh =
                parse_declarative_refresh(*head.refresh))
            require(!refresh->url || refresh->url->size() <= head.refresh->size());
    }
    const long long now = static_cast<long long>(std::time(nullptr));
    if (head.retry_after) {
        const std::optional<double> seconds = retry_after_seconds(*head.retry_after, now);
        require(!seconds || *seconds >= 0);
    }
    double waited = 0;
    for (int retries = 0; retries <= RATE_LIMIT_RETRIES; ++retries) {
        const std::optional<double> wait = rate_limit_wait(response, retries, waited, now);
        require(!wait || (is_rate_limit(response) && retries < RATE_LIMIT_RETRIES));
        if (!wait) break;
        require(*wait >= 0 && waited + *wait <= RATE_LIMIT_WAIT_BOUND);
        waited += *wait;
    }
    const CheckResult result = check_result(response);
    require(result.status == head.status);
    require(result.error.has_value() == (is_bot_protection(response) ||
                                         is_login_required(response) || is_rate_limit(response)));
    return 0;
}
