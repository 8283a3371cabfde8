#include "results/run_texts.h"

#include <algorithm>

#include "base/ascii_text.h"
#include "base/unicode_text.h"
#include "results/run_results.h"

namespace tarvilon {

namespace {

// Between the parts of the progress and summary lines.
constexpr std::string_view SEPARATOR = "  ·  ";

// "страница", "страницы" or "страниц", as Russian counts `number` of them.
std::string_view pages_word(long long number) {
    const long long tens = number % 100;
    const long long ones = number % 10;
    if (ones == 1 && tens != 11) return "страница";
    if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) return "страницы";
    return "страниц";
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme of `address` in lower case when it starts with one followed by "://".
std::optional<std::string> typed_scheme(std::string_view address) {
    const std::size_t end = address.find("://");
    if (end == std::string_view::npos || end == 0 || !is_letter(address[0])) return {};
    std::string scheme;
    for (char c : address.substr(0, end)) {
        if (!is_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        scheme += ascii_lower(c);
    }
    return scheme;
}

// "http:" or "https:" (any letter case) with the slashes written out: browsers read any run of
// "/" and "\", none too, as the two before the host, so "http:/h" and "http:h" are http://h.
std::optional<std::string> web_address(std::string_view address) {
    const std::size_t colon = address.find(':');
    const std::string_view scheme = address.substr(0, colon);
    if (colon == std::string_view::npos || !(equals_ignoring_ascii_case(scheme, "http") ||
                                             equals_ignoring_ascii_case(scheme, "https")))
        return std::nullopt;
    std::string_view rest = address.substr(colon + 1);
    rest.remove_prefix(std::min(rest.find_first_not_of("/\\"), rest.size()));
    std::string out;
    for (char c : scheme) out.push_back(ascii_lower(c));
    return out.append("://").append(rest);
}

}  // namespace

AddressCompletion complete_address(std::string_view typed) {
    std::string trimmed = trim_unicode(typed);
    if (trimmed.empty()) return {std::nullopt, TEXT_NO_URL};
    if (std::optional<std::string> web = web_address(trimmed))
        return {CompletedAddress{std::move(*web), false}};
    if (const std::optional<std::string> scheme = typed_scheme(trimmed)) {
        if (*scheme != "http" && *scheme != "https") return {std::nullopt, TEXT_HTTP_ONLY};
        return {CompletedAddress{*scheme + trimmed.substr(scheme->size()), false}};
    }
    return {CompletedAddress{"https://" + trimmed, true, "http://" + trimmed}};
}

std::string counter_label(Counter counter, std::size_t number) {
    switch (counter) {
        case Counter::pages:
            return "Страниц: " + std::to_string(number);
        case Counter::broken:
            return "Битых: " + std::to_string(number);
        case Counter::external:
            return "Внешних: " + std::to_string(number);
    }
    return {};
}

std::string counter_text(Counter counter, const RunResults& results) {
    switch (counter) {
        case Counter::pages:
            return counter_label(counter, static_cast<std::size_t>(results._pages_count.load()));
        case Counter::broken:
            return counter_label(counter, results.broken_count());
        case Counter::external:
            return counter_label(counter, results.external_count());
    }
    return {};
}

std::string progress_line(const CrawlProgress& progress) {
    return "Страница " + std::to_string(progress.page) + " из ≤ " +
           std::to_string(progress.max_pages) + std::string(SEPARATOR) + "проверено ссылок " +
           std::to_string(progress.links_checked) + std::string(SEPARATOR) + "в очереди " +
           std::to_string(progress.queued);
}

std::string page_limit_line(int max_pages) {
    return "Достигнут предел: " + std::to_string(max_pages) + " " +
           std::string(pages_word(max_pages)) + "; остальные страницы не проверены";
}

std::string summary_line(bool stopped, const RunResults& results) {
    const std::string separator(SEPARATOR);
    return std::string(stopped ? "Остановлено" : "Готово") + separator +
           counter_text(Counter::pages, results) + separator +
           counter_text(Counter::broken, results) + separator +
           counter_text(Counter::external, results);
}

std::string unreachable_summary(std::string_view why) {
    return std::string(TEXT_UNREACHABLE) + std::string(SEPARATOR) + std::string(why);
}

RunEnd run_end(const RunResults& results, bool export_hint) {
    RunEnd end;
    end.stopped = results._stop_flag;
    end.has_findings = results.broken_count() > 0 || results.external_count() > 0;
    end.closing_lines.push_back({"", LogTag::none});
    const std::optional<std::string> unreachable =
        end.stopped ? std::nullopt : results.start_failure();
    end.unreachable = unreachable.has_value();
    if (end.stopped) {
        end.closing_lines.push_back({std::string(TEXT_STOPPED), LogTag::warn});
    } else if (unreachable) {
        end.closing_lines.push_back(
            {std::string(TEXT_UNREACHABLE) + ": " + *unreachable, LogTag::broken});
    } else {
        end.closing_lines.push_back({std::string(TEXT_DONE), LogTag::ok});
    }
    // "Готово" alone would not tell a site without links from one whose links all work.
    if (!end.stopped && !end.unreachable && results._links_checked == 0)
        end.closing_lines.push_back({std::string(TEXT_NO_LINKS_FOUND), LogTag::warn});
    if (export_hint && end.has_findings)
        end.closing_lines.push_back({std::string(TEXT_EXPORT_HINT), LogTag::warn});
    end.summary =
        unreachable ? unreachable_summary(*unreachable) : summary_line(end.stopped, results);
    return end;
}

}  // namespace tarvilon
