#include <gtest/gtest.h>

#include <string>

#include "cell_text.h"

namespace tarvilon {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

TEST(FitCellText, CutsAtTheCellLimitInUtf16Units) {
    const std::size_t max = MAX_CELL_CHARS;
    const TextCase cases[] = {
        {"", ""},
        {repeat("a", max), repeat("a", max)},
        {repeat("a", max + 1), repeat("a", max)},
        {repeat("я", max + 5), repeat("я", max)},  // two bytes, one unit
        {repeat("€", max + 5), repeat("€", max)},  // three bytes, one unit
        {"a" + repeat("😀", 20000), "a" + repeat("😀", (max - 1) / 2)},
        // A character of two units that would straddle the limit is left out whole.
        {repeat("a", max - 1) + "😀", repeat("a", max - 1)},
        {repeat("a", max - 2) + "😀", repeat("a", max - 2) + "😀"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_cell_text(c.input), c.expected) << "input of " << c.input.size() << " bytes";
    }
}

}  // namespace
}  // namespace tarvilon
