/*
 * Converts between UTF-8 and UTF-16 through the Windows API, calling it twice each way: once to
 * measure, once to fill.
 */
#include <windows.h>

#include "base/wide_text.h"

namespace tarvilon {

std::wstring wide(std::string_view text) {
    // The API treats a zero length as an error, so empty text is answered here.
    if (text.empty()) return {};
    // The explicit length means no terminator is needed in the input or counted in the size.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size);
    return result;
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

}  // namespace tarvilon
