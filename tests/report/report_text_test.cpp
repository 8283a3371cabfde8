#include <gtest/gtest.h>

#include <string>

#include "address_text.h"
#include "cell_text.h"

namespace tarvilon {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(AuthorityOf, TakesTheHostPartAsWritten) {
    const TextCase cases[] = {
        {"https://example.com/x", "example.com"},
        {"https://u:p@Host.Example:8080?q=1", "u:p@Host.Example:8080"},
        {"http://h#frag", "h"},
        {"HTTP://Upper", "Upper"},
        {"https://", ""},
        {"example.com/path", ""},
        {"mailto:user@example.com", ""},
        {"1http://h/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(authority_of(c.input), c.expected) << c.input;
    }
}

TEST(MaskPassword, ReplacesOnlyAPasswordInTheUserInformation) {
    const TextCase cases[] = {
        {"https://user:secret@example.com/p", "https://user:***@example.com/p"},
        {"https://a:b:c@h:81/", "https://a:***@h:81/"},
        // The user information ends at the last "@" of the authority.
        {"https://u:p@q@h/", "https://u:***@h/"},
        {"https://user@example.com/", "https://user@example.com/"},
        {"https://user:@example.com/", "https://user:@example.com/"},
        {"https://h/path?x=a:b@c", "https://h/path?x=a:b@c"},
        {"https://h/#a:b@c", "https://h/#a:b@c"},
        {"mailto:x:y@h", "mailto:x:y@h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mask_password(c.input), c.expected) << c.input;
    }
    EXPECT_EQ(mask_authority_password("user:secret@example.com:8080"), "user:***@example.com:8080");
    EXPECT_EQ(mask_authority_password("example.com"), "example.com");
}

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
