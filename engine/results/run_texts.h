#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/connection_fault.h"
#include "results/crawl_events.h"
#include "results/link_record.h"

namespace tarvilon {

class RunResults;
enum class RunEnding;

inline constexpr std::string_view TEXT_DONE = "Анализ завершён.";
inline constexpr std::string_view TEXT_UNREACHABLE = "Сайт недоступен";
inline constexpr std::string_view TEXT_STOPPED = "Анализ прерван пользователем.";
// Followed by what the error was: an error inside the program ended the walk.
inline constexpr std::string_view TEXT_BROKE_OFF = "Анализ прерван из-за ошибки программы";
// What an error was when it does not say.
inline constexpr std::string_view TEXT_UNKNOWN_FAULT = "неизвестная ошибка";
inline constexpr std::string_view TEXT_EXPORT_HINT =
    "Нажмите «Выгрузить в Excel» для сохранения отчёта.";
inline constexpr std::string_view TEXT_NO_URL = "Введите адрес сайта.";
// Followed by the report's path, or by why it could not be written: after " " on the command's
// terminal, on a line of its own in the window's message.
inline constexpr std::string_view TEXT_REPORT_SAVED = "Отчёт сохранён:";
inline constexpr std::string_view TEXT_REPORT_NOT_SAVED = "Не удалось сохранить:";

inline constexpr std::string_view TEXT_HTTP_ONLY = "Проверяются только сайты http и https.";

// A closing line of a run that ended by itself without checking a link.
inline constexpr std::string_view TEXT_NO_LINKS_FOUND = "Ссылок для проверки не найдено.";

// Seconds as the texts show them: whole ones as such ("2"), others with a decimal comma and
// at most two decimals ("1,5", "0,25"); the same in every locale.
std::string seconds_text(double seconds);

// "Внутренняя" or "Внешняя": a link's kind in the log and the report.
std::string_view kind_text(LinkKind kind);

// The walk's log lines, in the order a run shows them.
// "Сайт: SITE", the run's first line.
std::string site_line(std::string_view site);
// The rule under the site line: 72 box-drawing dashes.
std::string rule_line();
// "    ⚠ https недоступен, проверяю по http: ADDRESS": the start page falls back to http.
std::string http_fallback_line(std::string_view address);
// "    ⚠ https недоступен, а по http не проверяю: …": no fallback for an address with user
// information, which http would send in the clear.
inline constexpr std::string_view TEXT_NO_HTTP_FALLBACK_LINE =
    "    ⚠ https недоступен, а по http не проверяю: имя и пароль из адреса ушли бы по сети "
    "открытым текстом";
// "[N] PAGE": the walk takes its Nth page.
std::string page_taken_line(int number, std::string_view page);
// "    ↪ Перенаправление: ADDRESS": where the page's redirects led.
std::string redirect_line(std::string_view address);
// "    ⚠ Сайт перенаправляет на другой адрес, проверяю по нему: SITE": the start page's redirects
// led to another scheme or host part, which is the site from then on.
std::string site_moved_line(std::string_view site);
// A page whose redirects led off the site, or to a page the walk has read already: its links
// are not read (again).
inline constexpr std::string_view TEXT_OTHER_SITE_LINE = "    ↷ Пропущено (другой сайт)";
inline constexpr std::string_view TEXT_SEEN_PAGE_LINE = "    ↷ Пропущено (страница уже проверена)";
// A fetched page's outcome: it could not be loaded (WHY), it is no HTML page, it is an error
// page with its status, or it worked.
std::string page_load_failed_line(std::string_view why);
// A page that is there but was not read whole (past the size bound).
std::string page_not_read_line(std::string_view why);
inline constexpr std::string_view TEXT_NOT_HTML_LINE = "    ↷ Пропущено (не HTML)";
// "    ✗ БИТАЯ СТРАНИЦА [STATUS]", with " — WHY" after it when the status is not plain breakage.
std::string broken_page_line(int status, std::string_view why = {});
std::string page_ok_line(int status);
// "    ⏳ Сервер просит подождать S с: LINK": a check waits for a server's rate limit.
std::string wait_line(double seconds, std::string_view link);
// "    ✗ [KIND] [WHAT] LINK", with " — WHY" after it when the status is not plain breakage:
// the first check of a broken link; WHAT is its status, or its error without one.
std::string broken_link_line(LinkKind kind, std::string_view what, std::string_view link,
                             std::string_view why);
// "    ↗ [Внешняя] [STATUS] LINK": the first check of a working external link.
std::string external_link_line(int status, std::string_view link);
// Under the outcome of an HTML page none of whose anchors is a link to check.
inline constexpr std::string_view TEXT_NO_LINKS_ON_PAGE = "    Ссылок на странице не найдено";
// Why a start address the parser rejects could not be loaded.
std::string unparsed_address_text(std::string_view address);

// A request's failure, as a link's error or a page's reason tells it.
// A connection failure's error, followed by which, when known (": хост не найден").
inline constexpr std::string_view TEXT_CONNECTION_ERROR = "Ошибка соединения";
inline constexpr std::string_view TEXT_READ_TIMEOUT = "Таймаут";
inline constexpr std::string_view TEXT_TOO_MANY_REDIRECTS = "Слишком много редиректов";
// Texts of an answer that is a status, yet not plain breakage.
inline constexpr std::string_view TEXT_BOT_PROTECTION =
    "Сайт блокирует автоматические проверки: откройте ссылку в браузере";
inline constexpr std::string_view TEXT_LOGIN_REQUIRED =
    "Требуется вход: ссылка доступна после авторизации";
inline constexpr std::string_view TEXT_RATE_LIMIT = "Ограничение частоты запросов";
// A request that abort() ended, and a session whose handles could not be made; as a page's
// reason, in lower case.
inline constexpr std::string_view TEXT_REQUEST_ABORTED = "запрос прерван";
inline constexpr std::string_view TEXT_NO_SESSION = "не удалось создать HTTP-сессию";
// What a connection failure was, in Russian ("хост не найден", "соединение отклонено", ...);
// empty for `unknown`.
std::string_view connection_fault_words(ConnectionFault fault);
// "Ошибка соединения", or "Ошибка соединения: WHICH" when the fault is known; for a certificate
// store that cannot be read, the client's words follow in brackets.
std::string connection_error_text(ConnectionFault fault, std::string_view client_words);
// A rate limit the check stopped waiting for: the wait the server asks for, when it gives one.
std::string rate_limit_error_text(std::optional<double> wait);
// Why a start page that answered ends the run: a protection service's block, a login asked
// for, or a rate limit still in force after the waits (the wait asked for, when the server
// gives one).
std::string blocked_start_text(int status);
std::string login_start_text(int status);
std::string rate_limited_start_text(int status, std::optional<double> wait);
// "не удалось загрузить N страниц": for the report's account of how a run ended.
std::string pages_not_loaded_text(long long pages);
// Why a page could not be loaded: a connection failure (WHICH, or "ошибка соединения" when
// unknown) or too many redirects, with the client's own words after it in brackets.
std::string connection_failure_reason(std::string_view which, std::string_view message);
std::string redirects_failure_reason(std::string_view message);
// The failures below are told as a page's reason, after "Не удалось загрузить: ", so in lower
// case; a link's error is the same text begun with a capital (link_error_text).
// A request refused for its address; shown as everywhere else, the password hidden.
std::string refused_address_text(std::string_view shown_address);
// Time-outs of a request: no data for the time-out, no answer within the bound.
std::string no_data_text(double seconds);
std::string no_answer_within_text(double seconds);
// A page body larger than the bound, in MiB.
std::string body_too_large_text(long long mebibytes);
// A failure the client tells in its own words, other than a connection's.
enum class ClientFault {
    unknown,
    unsupported_scheme,  // a redirect to an address the client does not fetch (file:, ftp:)
    bad_address,         // an address the client cannot parse (a space in the host, port 99999)
    bad_answer,          // an answer that breaks HTTP (a NUL byte in a header)
    headers_too_large,   // the response's headers past the client's bound
};
// Which, in Russian, with the client's words after it in brackets: "недопустимый адрес (URL
// using bad/illegal format or missing URL)".
std::string client_failure_reason(ClientFault fault, std::string_view message);
// A response header line longer than the client keeps, in bytes; a request the client would
// not build, its address (a link of megabytes) being this many bytes long.
std::string header_line_too_long_text(long long bytes);
std::string request_too_long_text(long long bytes);
// A link's error from a page's reason: the same words, begun with a capital.
std::string link_error_text(std::string_view reason);

// A typed site address made ready for a run.
struct CompletedAddress {
    std::string address;    // trimmed, the scheme in lower case, "https://" put in front of none
    bool prefixed = false;  // "https://" was put in front
    // When prefixed: the address with "http://" instead, the run's site when https cannot
    // connect at all.
    std::optional<std::string> http_fallback{};
};

// What became of a typed address: the address, or else why there is none.
struct AddressCompletion {
    std::optional<CompletedAddress> address;
    std::string_view refusal{};  // TEXT_NO_URL or TEXT_HTTP_ONLY when there is no address
};

// Trims `typed`. Blank is no address; "http:" or "https:" (any letter case) followed by any
// run of "/" and "\", none too, is that scheme and "//"; another scheme before "://" is
// refused; without one, https is assumed.
AddressCompletion complete_address(std::string_view typed);

// A counter's label with its number: "Страниц: N", "Битых: N" or "Внешних: N".
std::string counter_label(Counter counter, std::size_t number);
// The counter's label with the current number, read from `results` now.
std::string counter_text(Counter counter, const RunResults& results);

// "Страница N, предел MAX  ·  проверено ссылок C  ·  страниц в очереди Q": where a run is.
std::string progress_line(const CrawlProgress& progress);
// A request under way is named in the progress line once it has waited this long.
inline constexpr std::chrono::seconds LONG_WAIT{2};
// The progress line at `now`, `elapsed` after the run began: progress_line, then
// "  ·  прошло M:SS". When the request under way has waited LONG_WAIT or more, the counts give
// way: "Страница N, предел MAX  ·  прошло M:SS  ·  жду ответа S с: ", and `address` is the
// address it waits for, which a front end puts at the end, shortened to fit.
struct ProgressText {
    std::string line;
    std::string address;  // empty when no wait is named
};
ProgressText progress_text(const CrawlProgress& progress,
                           std::chrono::steady_clock::duration elapsed,
                           std::chrono::steady_clock::time_point now);
// "Достигнут предел: MAX страниц; остальные страницы не проверены": the walk ended at the
// page limit with pages still queued.
std::string page_limit_line(int max_pages);

// "Готово  ·  Страниц: N  ·  Битых: B  ·  Внешних: E", "Готово, достигнут предел: MAX страниц
//  ·  ..." when pages were left at the page limit, "Остановлено  ·  ..." after a stop, or
// "Ошибка  ·  ..." after a broken-off run.
std::string summary_line(RunEnding ending, const RunResults& results);
// "Сайт недоступен  ·  WHY": the start page could not be loaded.
std::string unreachable_summary(std::string_view why);

struct ClosingLine {
    std::string text;
    LogTag tag = LogTag::none;
};

// How a run ended, as both front ends tell it: first the closing lines of the log, then the
// summary line.
struct RunEnd {
    bool stopped = false;       // the stop flag was set
    bool unreachable = false;   // not stopped, and the start page could not be loaded
    bool broke_off = false;     // an error inside the program ended the walk
    bool has_findings = false;  // there are broken or external records to export
    // There are findings, or the site was reached: the report is worth saving, also to show
    // that nothing was broken.
    bool exportable = false;
    std::vector<ClosingLine> closing_lines;
    std::string summary;
};

// Whether the closing lines end with the hint to export the report (the window's button).
enum class ExportHint { left_out, shown };
// The end of a finished run: a blank line, the done, stopped, broken-off ("Анализ прерван из-за
// ошибки программы: WHAT") or "Сайт недоступен: WHY" line, after the done line of a run that
// checked no link a line that says so, the export hint when it is shown and the run is
// exportable; and the summary line.
RunEnd run_end(const RunResults& results, ExportHint export_hint);

}  // namespace tarvilon
