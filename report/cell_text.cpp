#include "cell_text.h"

namespace tarvilon {

std::string_view fit_cell_text(std::string_view text) {
    // Every UTF-8 byte is at most one UTF-16 unit, so short texts need no counting.
    if (text.size() <= MAX_CELL_CHARS) return text;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue;  // continuation byte: same character
        const std::size_t width = byte >= 0xF0 ? 2 : 1;
        if (units + width > MAX_CELL_CHARS) return text.substr(0, i);
        units += width;
    }
    return text;
}

}  // namespace tarvilon
