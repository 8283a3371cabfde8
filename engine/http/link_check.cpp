#include "http/link_check.h"

#include "base/unicode_text.h"
#include "http/http_session.h"

namespace tarvilon {

namespace {

constexpr std::size_t ERROR_TEXT_LIMIT = 80;  // characters of a client's own failure message

}  // namespace

bool head_refused(const HttpResponse& response) {
    return response.ok() && (response.status == 405 || response.status == 501);
}

CheckResult check_result(const HttpResponse& response) {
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

std::string load_failure_text(const HttpResponse& response) { return response.message; }

}  // namespace tarvilon
