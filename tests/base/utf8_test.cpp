#include "base/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {
namespace {

struct StepCase {
    std::string_view bytes;
    std::optional<char32_t> code_point;
    std::size_t length;
};

// The first step at position 0 of each text: every sequence length at both ends of its range,
// and each kind of ill-formed start with the length of its maximal subpart.
constexpr StepCase STEP_CASES[] = {
    {"A", U'A', 1},
    {"\x7F", U'\x7F', 1},
    {"\xC2\x80", U'\u0080', 2},
    {"\xDF\xBF", U'\u07FF', 2},
    {"\xE0\xA0\x80", U'\u0800', 3},
    {"\xED\x9F\xBF", U'\uD7FF', 3},
    {"\xEF\xBF\xBD", U'\uFFFD', 3},
    {"\xF0\x90\x80\x80", U'\U00010000', 4},
    {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
    {"\x80", std::nullopt, 1},              // a continuation byte first
    {"\xC0\xAF", std::nullopt, 1},          // overlong two-byte lead
    {"\xE0\x9F\x80", std::nullopt, 1},      // overlong three-byte form
    {"\xED\xA0\x80", std::nullopt, 1},      // a surrogate
    {"\xF4\x90\x80\x80", std::nullopt, 1},  // beyond U+10FFFF
    {"\xF5\x80", std::nullopt, 1},          // no lead byte
    {"\xE2\x82", std::nullopt, 2},          // cut short at the end
    {"\xF0\x9F\x98x", std::nullopt, 3},     // cut short by ASCII
    {"\xE2x", std::nullopt, 1},
};

TEST(Utf8Test, DecodesOneStep) {
    for (const StepCase& c : STEP_CASES) {
        const Utf8Step step = decode_utf8_at(c.bytes, 0);
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(step.code_point, c.code_point);
        EXPECT_EQ(step.length, c.length);
        EXPECT_EQ(is_well_formed_utf8(c.bytes), c.code_point.has_value());
    }
}

TEST(Utf8Test, DecodesAtAPositionInsideTheText) {
    const std::string_view text = "ab\xD0\xB6\xE2\x82";
    EXPECT_EQ(decode_utf8_at(text, 2).code_point, U'\u0436');
    EXPECT_EQ(decode_utf8_at(text, 2).length, 2u);
    EXPECT_EQ(decode_utf8_at(text, 4).code_point, std::nullopt);
    EXPECT_EQ(decode_utf8_at(text, 4).length, 2u);
}

TEST(Utf8Test, RepairsEachMaximalSubpartOnce) {
    const std::string fffd(REPLACEMENT_CHARACTER_UTF8);
    EXPECT_EQ(repaired_utf8("plain ascii, long enough for a word"),
              "plain ascii, long enough for a word");
    EXPECT_EQ(repaired_utf8("\xD0\xB6"), "\xD0\xB6");
    EXPECT_EQ(repaired_utf8("a\xE2\x82!"), "a" + fffd + "!");
    EXPECT_EQ(repaired_utf8("\xC0\xAF"), fffd + fffd);
    EXPECT_EQ(repaired_utf8("\xF0\x9F\x98"), fffd);
    EXPECT_EQ(repaired_utf8("0123456789\xFF"), "0123456789" + fffd);
}

TEST(Utf8Test, AppendsEachLength) {
    for (const char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
        std::string out;
        append_utf8(out, c);
        const Utf8Step step = decode_utf8_at(out, 0);
        EXPECT_EQ(step.code_point, c);
        EXPECT_EQ(step.length, out.size());
    }
}

}  // namespace
}  // namespace tarvilon
