/*
 * Checks how a response body becomes UTF-8 text under the charset named in its Content-Type. The
 * first test compares decode_body with texts written out by hand, the second with what Qt's
 * decoders make of the same bytes, and the third tries charset_of alone, which reads the header's
 * parameter.
 */
#include "html/page_text.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace tarvilon {
namespace {

TEST(PageText, DecodesByTheContentTypeCharset) {
    struct Case {
        const char* content_type;
        std::string body;
        std::string text;
    };
    // Without a charset each byte is its own code point, so \xc3\xa9 becomes U+00C3 U+00A9, four
    // bytes of UTF-8. Literals are split before a b because the hex escape would take it as
    // another digit.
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

// Bodies that need no conversion skip the decoders; the text must be what the decoders give.
TEST(PageText, UnconvertedBodiesMatchTheDecoders) {
    // Seven ASCII bytes put \xD0 at offset 7 and \xB6 at offset 8, on either side of an eight-byte
    // boundary. The body with a NUL needs an explicit length, or the string would end there.
    const std::vector<std::string> bodies = {
        "plain ASCII, longer than one word of eight bytes",
        "\xEF\xBB\xBF<p>after a byte order mark",
        "\xEF\xBB\xBF\xEF\xBB\xBFtwo marks",
        "a mark \xEF\xBB\xBF inside",
        "1234567\xD0\xB6 straddles a word, \xF4\x8F\xBF\xBF the last code point",
        "noncharacters \xEF\xBF\xBE\xEF\xBF\xBF",
        std::string("a NUL \0 inside", 15),
        "a surrogate \xED\xA0\x80 here",
        "overlong \xC0\x80 and cut \xE2\x82",
        "caf\xE9 in ISO-8859-1, \xFF\x80",
        "",
    };
    struct Charset {
        const char* content_type;
        QStringConverter::Encoding decoder;
    };
    const std::vector<Charset> charsets = {
        {"text/html", QStringConverter::Latin1},
        {"text/html; charset=utf-8", QStringConverter::Utf8},
        {"text/html; charset=UTF8", QStringConverter::Utf8},
        {"text/html; charset=", QStringConverter::Utf8},
        {"text/html; charset=ISO-8859-1", QStringConverter::Latin1},
    };
    for (const Charset& charset : charsets) {
        for (const std::string& body : bodies) {
            // Stateless makes a sequence cut off at the end, such as \xE2\x82, an error at once
            // instead of input held for a next call.
            QStringDecoder decoder(charset.decoder, QStringConverter::Flag::Stateless);
            const QByteArray expected =
                QString(decoder.decode(QByteArray::fromStdString(body))).toUtf8();
            EXPECT_EQ(decode_body(body, charset.content_type), expected.toStdString())
                << charset.content_type << ": " << body;
        }
    }
}

// nullopt and an empty name must stay apart: decode_body takes the first as ISO-8859-1, the second
// as UTF-8.
TEST(PageText, CharsetParameter) {
    EXPECT_EQ(charset_of("text/html"), std::nullopt);
    EXPECT_EQ(charset_of("text/html; q=1; charset = \"cp1251\" "), "cp1251");
    EXPECT_EQ(charset_of("text/html; charset="), "");
}

}  // namespace
}  // namespace tarvilon
