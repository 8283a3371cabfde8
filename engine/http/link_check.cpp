#include "http/link_check.h"

#include "base/unicode_text.h"
#include "http/http_session.h"

namespace tarvilon {

namespace {

constexpr std::size_t ERROR_TEXT_LIMIT = 80;  // characters of a client's own failure message

struct FaultText {
    ConnectionFault fault;
    std::string_view text;
};

// What a user can act on: the name, the server, the certificate, the network.
constexpr FaultText FAULT_TEXTS[] = {
    {ConnectionFault::host_not_found, "хост не найден"},
    {ConnectionFault::refused, "соединение отклонено"},
    {ConnectionFault::tls_untrusted, "сертификат TLS не доверен"},
    {ConnectionFault::tls_failed, "TLS-соединение не установлено"},
    {ConnectionFault::reset, "соединение сброшено"},
    {ConnectionFault::no_answer, "нет ответа при соединении"},
};

// A page's reasons for failures the table above does not name.
constexpr std::string_view CONNECTION_REASON = "ошибка соединения";
constexpr std::string_view REDIRECTS_REASON = "слишком много редиректов";

}  // namespace

std::string_view connection_fault_text(const HttpResponse& response) {
    if (response.failure != Failure::connection) return {};
    for (const FaultText& entry : FAULT_TEXTS)
        if (entry.fault == response.fault) return entry.text;
    return {};
}

bool head_refused(const HttpResponse& response) {
    return response.ok() && (response.status == 405 || response.status == 501);
}

CheckResult check_result(const HttpResponse& response) {
    if (response.ok()) return {response.status, std::nullopt};
    switch (response.failure) {
        case Failure::connection: {
            const std::string_view which = connection_fault_text(response);
            std::string error(ERROR_CONNECTION);
            if (!which.empty()) error += ": " + std::string(which);
            return {std::nullopt, std::move(error)};
        }
        case Failure::read_timeout:
            return {std::nullopt, std::string(ERROR_READ_TIMEOUT)};
        case Failure::too_many_redirects:
            return {std::nullopt, std::string(ERROR_TOO_MANY_REDIRECTS)};
        default:
            return {std::nullopt, first_chars(response.message, ERROR_TEXT_LIMIT)};
    }
}

std::string load_failure_text(const HttpResponse& response) {
    std::string reason;
    if (response.failure == Failure::connection) {
        reason = connection_fault_text(response);
        if (reason.empty()) reason = CONNECTION_REASON;
    } else if (response.failure == Failure::too_many_redirects) {
        reason = REDIRECTS_REASON;
    } else {
        return response.message;
    }
    return reason + " (" + response.message + ")";
}

}  // namespace tarvilon
