#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// How tall a row must be for its wrapped texts. Neither LibreOffice nor Excel can be left to
// size rows from the file: LibreOffice keeps a row without a height one line high however its
// text wraps, so a row of several lines gets its height written, which both readers then keep.
namespace tarvilon {

// Points a line of the body font takes in the taller of the two readers' fonts (Segoe UI in
// Excel, its stand-in elsewhere), and the room above and below the text.
inline constexpr double LINE_HEIGHT = 13.5;
inline constexpr double ROW_PADDING = 2.5;
// The tallest row the spreadsheet allows, in points.
inline constexpr double MAX_ROW_HEIGHT = 409;

// The lines the UTF-8 `text` takes in a wrapped cell `width` character units wide: each line of
// it, wrapped at the characters that fit, at least one. Estimated on the wide side: a capital or
// a letter outside ASCII counts more than one unit, and a line holds somewhat
// less than its width, as words wrap before the edge.
std::size_t wrapped_lines(std::string_view text, double width);

// The height of a row whose tallest cell takes `lines` lines; none for one line, which the
// default height holds.
std::optional<double> row_height(std::size_t lines);

// The lines a row of MAX_ROW_HEIGHT holds.
std::size_t max_row_lines();

// `text` as shown in a wrapped cell `width` units wide that must show its beginning: whole when
// its lines fit in the tallest row, else its leading part, cut at a character, followed by "…",
// as long as that fits. A reader centres a cell's text in its row, so a text taller than the
// tallest row would show neither its beginning nor its end.
std::string fitted_to_row(std::string_view text, double width);

}  // namespace tarvilon
