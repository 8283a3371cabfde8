#include "base/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvilon {
namespace {

TEST(TrimUnicode, WhiteSpaceOfAnyKindAtEitherEnd) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a", "a"},
        {" a b ", "a b"},
        {"\t\n\v\f\r a\r", "a"},
        {"\x1c\x1d a \x1e\x1f", "a"},
        {"\xc2\xa0\xe2\x80\x83/с\xe3\x80\x80", "/с"},  // no-break, em and ideographic spaces
        {"a\xc2\x85", "a"},                            // next line
        {"   ", ""},
        {"\xe2\x80\x8b"
         "a",
         "\xe2\x80\x8b"
         "a"},  // a zero-width space is no white space
        {"с", "с"},
        // Not UTF-8: as given when nothing goes, else mended.
        {"\xff a", "\xff a"},
        {"\xff", "\xff"},
        {" \xff ", "\xef\xbf\xbd"},
        {" a\xff", "a\xef\xbf\xbd"},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(trim_unicode(text), trimmed) << text;
        std::string storage;
        const std::string_view view = trim_unicode(text, storage);
        EXPECT_EQ(view, trimmed) << text;
        // Well-formed text is trimmed in place, without a copy.
        const bool in_text = view.data() >= text.data() && view.data() <= text.data() + text.size();
        if (trimmed.find("\xef\xbf\xbd") == std::string::npos) {
            EXPECT_TRUE(in_text) << text;
        }
    }
}

}  // namespace
}  // namespace tarvilon
