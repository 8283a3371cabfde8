#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts as a spreadsheet cell can hold them.
namespace tarvilon {

// The most characters a cell holds, counted as the spreadsheet counts them: UTF-16 code units.
inline constexpr std::size_t MAX_CELL_CHARS = 32767;

// The most code points libxlsxwriter takes for the stored form of a cell's text.
inline constexpr std::size_t MAX_STORED_CHARS = 32767;

// The longest leading part of the UTF-8 `text` that fits in a cell, cut at a character boundary.
// A character outside the Basic Multilingual Plane counts as two.
std::string_view fit_cell_text(std::string_view text);

// The UTF-8 `text` as a cell stores it, so that a reader decoding the workbook's "_xHHHH_"
// escapes gets back its leading part that fits in a cell:
// - every maximal run of bytes that is not UTF-8 becomes U+FFFD;
// - U+FFFE and U+FFFF, which XML cannot hold, become "_xFFFE_" and "_xFFFF_";
// - a "_" that would start an escape ("_x", four hex digits, then "_" or a character that is
//   itself written as an escape) becomes "_x005F_", as the spreadsheet writes it;
// - the text is cut before a character whose stored form would pass MAX_STORED_CHARS, so no
//   escape is ever split.
// libxlsxwriter escapes the C0 controls itself when it writes the cell.
std::string stored_cell_text(std::string_view text);
// The same into `out`, which keeps its storage from one cell to the next.
void store_cell_text(std::string_view text, std::string& out);

}  // namespace tarvilon
