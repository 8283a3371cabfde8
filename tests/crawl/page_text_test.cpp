#include "page_text.h"

#include <gtest/gtest.h>

namespace tarvilon {
namespace {

TEST(PageText, DecodesByTheContentTypeCharset) {
    struct Case {
        const char* content_type;
        std::string body;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"text/html", "caf\xc3\xa9", "caf\xc3\x83\xc2\xa9"},  // no charset: ISO-8859-1
        {"text/html; charset=utf-8", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"text/html; Charset=\"UTF-8\"", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"text/html;charset='windows-1251'", "\xcf\xf0\xe8", "При"},
        {"text/html; charset=koi8-r", "\xf0\xd2\xc9", "При"},
        {"text/html; charset=no-such-charset", "\xd0\xb6", "ж"},  // unknown: UTF-8
        {"text/html; charset=utf-8",
         "a\xff"
         "b",
         "a\xef\xbf\xbd"
         "b"},  // bad byte: U+FFFD
        {"text/html; charset=iso-8859-1", "\xe9", "\xc3\xa9"},
        {"text/html; charset=", "\xd0\xb6", "ж"},  // an empty name is an unknown one
        {"text/html; charset=utf-8", "ab\xd0", "ab\xef\xbf\xbd"},  // cut off at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_body(c.body, c.content_type), c.text) << c.content_type;
}

TEST(PageText, CharsetParameter) {
    EXPECT_EQ(charset_of("text/html"), std::nullopt);
    EXPECT_EQ(charset_of("text/html; q=1; charset = \"cp1251\" "), "cp1251");
    EXPECT_EQ(charset_of("text/html; charset="), "");
}

}  // namespace
}  // namespace tarvilon
