#include "row_height.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvilon {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Lines a text takes in a column, on the wide side of what LibreOffice's PDF shows (Latin
// addresses fit about 67 characters on a line 58 units wide, Cyrillic about 53 on 48, "W" 33
// on 48): each line of the text wraps on its own, a short text takes one.
TEST(RowHeight, WrappedLinesAreEstimatedOnTheWideSide) {
    struct Case {
        const char* name;
        std::string text;
        double width;
        std::size_t lines;
    };
    const std::vector<Case> cases = {
        {"empty", "", 58, 1},
        {"a short address", "https://example.com/page", 58, 1},
        {"a type in its narrow column", "Внутренняя", 12, 1},
        {"just fits", std::string(55, 'a'), 58, 1},
        {"one over", std::string(56, 'a'), 58, 2},
        {"a 330-character address", std::string(330, 'a'), 58, 6},
        {"Cyrillic counts wider", repeat("я", 50), 48, 2},
        {"capitals count widest", std::string(200, 'W'), 48, 7},
        {"each line wraps on its own", "Строка один\nСтрока два\nСтрока три", 28, 3},
        {"a long line among short ones", "a\n" + std::string(100, 'b') + "\nc", 28, 6},
        {"an empty line counts", "a\n\nb", 28, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapped_lines(c.text, c.width), c.lines) << c.name;
}

TEST(RowHeight, OneLineKeepsTheDefaultHeightAndMoreAreCapped) {
    EXPECT_EQ(row_height(0), std::nullopt);
    EXPECT_EQ(row_height(1), std::nullopt);
    EXPECT_EQ(row_height(2), 2 * LINE_HEIGHT + ROW_PADDING);
    EXPECT_EQ(row_height(6), 6 * LINE_HEIGHT + ROW_PADDING);
    EXPECT_EQ(row_height(10000), MAX_ROW_HEIGHT);
}

}  // namespace
}  // namespace tarvilon
