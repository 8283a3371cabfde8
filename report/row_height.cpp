#include "row_height.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"

namespace tarvilon {

namespace {

// A line holds this share of its width in lower-case letters, digits and punctuation.
constexpr double LINE_FILL = 0.95;
// Hundredths of a unit a character takes: lower-case ASCII, digits and punctuation; letters of
// other scripts; ASCII capitals, the widest ("W" takes half as much again as "0").
constexpr std::size_t NARROW = 100;
constexpr std::size_t OTHER = 105;
constexpr std::size_t WIDE = 150;

std::size_t line_count(std::string_view line, std::size_t per_line) {
    // Hundredths of a unit, so a byte that cannot reach the edge costs nothing to skip.
    if (line.size() * WIDE <= per_line) return 1;
    std::size_t used = 0;
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_utf8_continuation(c)) continue;
        used += c >= 0x80 ? OTHER : (c >= 'A' && c <= 'Z') ? WIDE : NARROW;
    }
    return std::max<std::size_t>(1, (used + per_line - 1) / per_line);
}

}  // namespace

std::size_t wrapped_lines(std::string_view text, double width) {
    const auto per_line =
        static_cast<std::size_t>(std::max(1.0, std::floor(width * LINE_FILL)) * NARROW);
    std::size_t lines = 0;
    for (;;) {
        const std::size_t end = text.find('\n');
        lines += line_count(text.substr(0, end), per_line);
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

std::size_t max_row_lines() {
    return static_cast<std::size_t>(std::floor((MAX_ROW_HEIGHT - ROW_PADDING) / LINE_HEIGHT));
}

std::string fitted_to_row(std::string_view text, double width) {
    constexpr std::string_view ELLIPSIS = "…";
    const std::size_t most = max_row_lines();
    if (wrapped_lines(text, width) <= most) return std::string(text);
    // The longest leading part that fits with the ellipsis: the lines grow with the part, so
    // the cut is found by halving, then moved back to the start of a character.
    const auto fits = [&](std::size_t size) {
        std::string part(text.substr(0, size));
        part += ELLIPSIS;
        return wrapped_lines(part, width) <= most;
    };
    std::size_t low = 0;             // fits
    std::size_t high = text.size();  // does not
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    while (low > 0 && is_utf8_continuation(static_cast<unsigned char>(text[low]))) --low;
    std::string part(text.substr(0, low));
    part += ELLIPSIS;
    return part;
}

std::optional<double> row_height(std::size_t lines) {
    if (lines <= 1) return std::nullopt;
    return std::min(MAX_ROW_HEIGHT, static_cast<double>(lines) * LINE_HEIGHT + ROW_PADDING);
}

}  // namespace tarvilon
