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

// Error texts of a failed link check.
inline constexpr std::string_view ERROR_CONNECTION = "Ошибка соединения";
inline constexpr std::string_view ERROR_READ_TIMEOUT = "Таймаут";
inline constexpr std::string_view ERROR_TOO_MANY_REDIRECTS = "Слишком много редиректов";
// Texts of an answer that is a status, yet not plain breakage.
inline constexpr std::string_view ERROR_BOT_PROTECTION =
    "Сайт блокирует автоматические проверки: откройте ссылку в браузере";

// The answer is a protection service's refusal of automatic clients, not a broken link.
bool is_bot_protection(const HttpResponse& response);

// A rate limit: 429, or 503 with a Retry-After. Asked again later, never confirmed with a GET.
bool is_rate_limit(const HttpResponse& response);

// The answer to a check's HEAD is not the verdict: a 4xx or 5xx but a rate limit. Servers
// refuse HEAD (405, 501) or answer it with errors (404, 403, 400, 500) while GET works, so the
// check asks again with a GET, closed once its headers are in.
bool head_needs_get(const HttpResponse& response);

// The check's result from its final response.
CheckResult check_result(const HttpResponse& response);

}  // namespace tarvilon
