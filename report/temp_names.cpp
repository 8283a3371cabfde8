#include "temp_names.h"

#include <algorithm>

namespace tarvilon {

namespace {

constexpr std::string_view SUFFIX = ".tmp";
constexpr std::size_t MAX_PROCESS_DIGITS = 10;  // 32 bits, the widest process number we make

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string temp_name(std::string_view name, unsigned long process, unsigned number) {
    return "." + std::string(name) + "." + std::to_string(process) + "." + std::to_string(number) +
           std::string(SUFFIX);
}

std::optional<unsigned long> temp_name_process(std::string_view file_name) {
    if (!file_name.starts_with('.') || !file_name.ends_with(SUFFIX)) return std::nullopt;
    std::string_view rest = file_name.substr(1, file_name.size() - 1 - SUFFIX.size());
    const std::size_t number_dot = rest.rfind('.');
    if (number_dot == std::string_view::npos || !all_digits(rest.substr(number_dot + 1)))
        return std::nullopt;
    rest = rest.substr(0, number_dot);
    const std::size_t process_dot = rest.rfind('.');
    if (process_dot == std::string_view::npos || process_dot == 0) return std::nullopt;
    const std::string_view process = rest.substr(process_dot + 1);
    if (!all_digits(process) || process.size() > MAX_PROCESS_DIGITS) return std::nullopt;
    unsigned long value = 0;
    for (char c : process) value = value * 10 + static_cast<unsigned long>(c - '0');
    return value;
}

}  // namespace tarvilon
