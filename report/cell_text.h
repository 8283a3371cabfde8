#pragma once

#include <cstddef>
#include <string_view>

// Texts as a spreadsheet cell can hold them.
namespace tarvilon {

// The most characters a cell holds, counted as the spreadsheet counts them: UTF-16 code units.
inline constexpr std::size_t MAX_CELL_CHARS = 32767;

// The longest leading part of the UTF-8 `text` that fits in a cell, cut at a character boundary.
// A character outside the Basic Multilingual Plane counts as two.
std::string_view fit_cell_text(std::string_view text);

}  // namespace tarvilon
