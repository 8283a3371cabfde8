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

// A text taller than the tallest row keeps its beginning and as much more as fits, then "…":
// the row is not capped, so a reader shows it from its first character.
TEST(RowHeight, TextsTallerThanTheTallestRowAreCutToFit) {
    EXPECT_EQ(max_row_lines(), 30u);
    EXPECT_LT(*row_height(max_row_lines()), MAX_ROW_HEIGHT);
    EXPECT_EQ(*row_height(max_row_lines() + 1), MAX_ROW_HEIGHT);

    struct Case {
        const char* name;
        std::string text;
        double width;
        bool cut;
    };
    const std::string address = "https://host.example/" + repeat("каталог/section-", 300);
    const std::vector<Case> cases = {
        {"short", "https://example.com/", 44, false},
        {"exactly the tallest row", std::string(30 * 41, 'a'), 44, false},
        {"one character more", std::string(30 * 41 + 1, 'a'), 44, true},
        {"a 5,000-character address", address.substr(0, 5000), 44, true},
        {"Cyrillic", repeat("я", 5000), 80, true},
        {"many short lines", repeat("строка\n", 100), 80, true},
    };
    for (const Case& c : cases) {
        const std::string shown = fitted_to_row(c.text, c.width);
        EXPECT_LE(wrapped_lines(shown, c.width), max_row_lines()) << c.name;
        if (!c.cut) {
            EXPECT_EQ(shown, c.text) << c.name;
            continue;
        }
        ASSERT_GE(shown.size(), 3u) << c.name;
        const std::string kept = shown.substr(0, shown.size() - 3);
        EXPECT_EQ(shown.substr(kept.size()), "…") << c.name;
        EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << c.name;
        // Cut at a character, and no later cut would still fit.
        EXPECT_TRUE(kept.empty() ||
                    (static_cast<unsigned char>(c.text[kept.size()]) & 0xC0) != 0x80)
            << c.name;
        std::size_t next = kept.size() + 1;
        while (next < c.text.size() && (static_cast<unsigned char>(c.text[next]) & 0xC0) == 0x80)
            ++next;
        EXPECT_GT(wrapped_lines(c.text.substr(0, next) + "…", c.width), max_row_lines()) << c.name;
    }
}

}  // namespace
}  // namespace tarvilon
