#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/crawl_events.h"

namespace tarvilon {

class RunResults;

inline constexpr std::string_view TEXT_DONE = "Анализ завершён.";
inline constexpr std::string_view TEXT_UNREACHABLE = "Сайт недоступен";
inline constexpr std::string_view TEXT_STOPPED = "Анализ прерван пользователем.";
inline constexpr std::string_view TEXT_EXPORT_HINT =
    "Нажмите «Выгрузить в Excel» для сохранения отчёта.";
inline constexpr std::string_view TEXT_NO_URL = "Введите адрес сайта.";

inline constexpr std::string_view TEXT_HTTP_ONLY = "Проверяются только сайты http и https";

// Under the outcome of an HTML page none of whose anchors is a link to check.
inline constexpr std::string_view TEXT_NO_LINKS_ON_PAGE = "    Ссылок на странице не найдено";
// A closing line of a run that ended by itself without checking a link.
inline constexpr std::string_view TEXT_NO_LINKS_FOUND = "Ссылок для проверки не найдено.";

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

// "Страница N из ≤ MAX  ·  проверено ссылок C  ·  в очереди Q": the progress line in a run.
std::string progress_line(const CrawlProgress& progress);
// "Достигнут предел: MAX страниц; остальные страницы не проверены": the walk ended at the
// page limit with pages still queued.
std::string page_limit_line(int max_pages);

// "Готово  ·  Страниц: N  ·  Битых: B  ·  Внешних: E", or "Остановлено  ·  ..." after a stop.
std::string summary_line(bool stopped, const RunResults& results);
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
    bool has_findings = false;  // there are broken or external records to export
    std::vector<ClosingLine> closing_lines;
    std::string summary;
};

// The end of a finished run: a blank line, the done, stopped or "Сайт недоступен: WHY" line,
// after the done line of a run that checked no link a line that says so, the export hint when
// `export_hint` and there are findings; and the summary line.
RunEnd run_end(const RunResults& results, bool export_hint);

}  // namespace tarvilon
