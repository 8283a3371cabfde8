#pragma once

#include <cstdint>

namespace tarvilon {

// A colour as 8-bit red, green and blue.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// The colours the window and the terminal share: the log tags show in them in both, and the
// window's theme takes them from here too.
namespace palette {
inline constexpr Rgb GREEN{0x16, 0xa3, 0x4a};
inline constexpr Rgb RED{0xdc, 0x26, 0x26};
inline constexpr Rgb BLUE{0x30, 0x51, 0xb4};
inline constexpr Rgb AMBER{0xb4, 0x53, 0x09};
inline constexpr Rgb ACCENT{0x3f, 0xa6, 0xfc};
inline constexpr Rgb TEXT3{0x9c, 0xa3, 0xaf};  // the faint grey of secondary text
}  // namespace palette

}  // namespace tarvilon
