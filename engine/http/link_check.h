#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

struct HttpResponse;

// The outcome of one link check: a final status, or no status and an error text.
struct CheckResult {
    std::optional<int> status;
    std::optional<std::string> error;
};

// Error texts of a failed link check; a connection failure's is followed by which, when known
// (": хост не найден").
inline constexpr std::string_view ERROR_CONNECTION = "Ошибка соединения";
inline constexpr std::string_view ERROR_READ_TIMEOUT = "Таймаут";
inline constexpr std::string_view ERROR_TOO_MANY_REDIRECTS = "Слишком много редиректов";

// The HEAD of a check was refused (405 or 501): the check asks again with a GET.
bool head_refused(const HttpResponse& response);

// The check's result from its final response.
CheckResult check_result(const HttpResponse& response);

// What a connection failure was, in Russian ("хост не найден", "соединение отклонено", ...);
// empty for a kind the client does not tell.
std::string_view connection_fault_text(const HttpResponse& response);

// Why a page could not be loaded, from its failed response: a connection failure or too many
// redirects in Russian with the client's own words after it in brackets, anything else in the
// client's (or our own) words.
std::string load_failure_text(const HttpResponse& response);

}  // namespace tarvilon
