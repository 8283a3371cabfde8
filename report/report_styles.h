#pragma once

#include <cstdint>
#include <string_view>

// The named styles of the report workbook, shared by all four sheets.
namespace tarvilon {

struct FontStyle {
    std::string_view name;
    double size;  // points
    bool bold;
    std::uint32_t colour;  // RGB

    friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

enum class FillPattern { none };

struct FillStyle {
    FillPattern pattern;

    friend bool operator==(const FillStyle&, const FillStyle&) = default;
};

struct BorderStyle {
    std::uint32_t colour;  // RGB of the thin line on all four edges; no diagonal

    friend bool operator==(const BorderStyle&, const BorderStyle&) = default;
};

enum class Horizontal { left, center };

struct AlignStyle {
    Horizontal horizontal;  // vertically always centred
    bool wrap;

    friend bool operator==(const AlignStyle&, const AlignStyle&) = default;
};

inline constexpr FontStyle TITLE_FONT{"Segoe UI", 13, true, 0x111827};
inline constexpr FontStyle HDR_FONT{"Segoe UI", 11, true, 0x111827};
inline constexpr FontStyle BODY_FONT{"Segoe UI", 10, false, 0x111827};

inline constexpr FillStyle NO_FILL{FillPattern::none};

// Each kind of row has its own slots; today they all look alike.
inline constexpr FillStyle HDR_FILL = NO_FILL;
inline constexpr FillStyle SUM_FILL = NO_FILL;
inline constexpr FillStyle BROKEN_FILL = NO_FILL;
inline constexpr FontStyle BROKEN_FONT = BODY_FONT;
inline constexpr FillStyle EXT_FILL = NO_FILL;
inline constexpr FontStyle EXT_FONT = BODY_FONT;
inline constexpr FillStyle OK_FILL = NO_FILL;
inline constexpr FontStyle OK_FONT = BODY_FONT;

inline constexpr BorderStyle border{0xE5E7EB};
inline constexpr AlignStyle center{Horizontal::center, true};
inline constexpr AlignStyle left{Horizontal::left, true};

}  // namespace tarvilon
