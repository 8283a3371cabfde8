#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

class RunResults;

inline constexpr std::string_view TEXT_DONE = "Анализ завершён.";
inline constexpr std::string_view TEXT_STOPPED = "Анализ прерван пользователем.";
inline constexpr std::string_view TEXT_EXPORT_HINT =
    "Нажмите «Выгрузить в Excel» для сохранения отчёта.";
inline constexpr std::string_view TEXT_NO_URL = "Введите адрес сайта.";

// A typed site address made ready for a run.
struct CompletedAddress {
    std::string address;    // trimmed, with "https://" in front when it had neither prefix
    bool prefixed = false;  // "https://" was put in front
};

// Trims `typed`; nothing when blank. Only the lower-case "http://" and "https://" count as a
// scheme already given.
std::optional<CompletedAddress> complete_address(std::string_view typed);

// "Готово  ·  Страниц: N  ·  Битых: B  ·  Внешних: E", or "Остановлено  ·  ..." after a stop.
std::string summary_line(bool stopped, const RunResults& results);

}  // namespace tarvilon
