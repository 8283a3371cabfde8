/*
 * Turns a typed site address into one ready for a run, and a run's counters into its closing
 * status line.
 */
#include "run_texts.h"

#include "run_results.h"
#include "unicode_text.h"

namespace tarvilon {

std::optional<CompletedAddress> complete_address(std::string_view typed) {
    std::string trimmed = trim_unicode(typed);
    if (trimmed.empty()) return std::nullopt;
    if (trimmed.starts_with("http://") || trimmed.starts_with("https://"))
        return CompletedAddress{std::move(trimmed), false};
    return CompletedAddress{"https://" + trimmed, true};
}

std::string summary_line(bool stopped, const RunResults& results) {
    const std::string separator = "  ·  ";
    return std::string(stopped ? "Остановлено" : "Готово") + separator +
           "Страниц: " + std::to_string(results._pages_count.load()) + separator +
           "Битых: " + std::to_string(results.broken_count()) + separator +
           "Внешних: " + std::to_string(results.external_count());
}

}  // namespace tarvilon
