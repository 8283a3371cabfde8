#include "html/page_text.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include "html/encoding_sniffer.h"

namespace tarvilon {
namespace {

TEST(PageText, DecodesByTheContentTypeCharset) {
    struct Case {
        const char* content_type;
        std::string body;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"text/html; charset=utf-8", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"text/html; Charset=\"UTF-8\"", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"text/html;charset='windows-1251'", "\xcf\xf0\xe8", "При"},
        {"text/html; charset=koi8-r", "\xf0\xd2\xc9", "При"},
        {"text/html; charset=utf-8",
         "a\xff"
         "b",
         "a\xef\xbf\xbd"
         "b"},  // bad byte: U+FFFD
        // ISO-8859-1 is read as windows-1252, as browsers read it: 0x80 is the euro sign.
        {"text/html; charset=iso-8859-1", "\xe9\x80", "\xc3\xa9\xe2\x82\xac"},
        {"text/html; charset=utf-8", "ab\xd0", "ab\xef\xbf\xbd"},  // cut off at the end
        {"text/html; charset=utf-16le", std::string("a\0\x16\x04", 4), "aЖ"},
        {"text/html; charset=utf-16be", std::string("\x04\x16\0", 3),
         "Ж\xef\xbf\xbd"},  // odd byte: U+FFFD
        {"text/html; charset=ibm866", "\x8f\xe0\xa8", "При"},
        {"text/html; charset=x-user-defined", "a\x80\xff", "a\xef\x9e\x80\xef\x9f\xbf"},
        // Encodings that could hide markup from a reader that does not know them: one U+FFFD.
        {"text/html; charset=iso-2022-kr", "<a href=x>", "\xef\xbf\xbd"},
        {"text/html; charset=iso-2022-kr", "", ""},
        // A byte Shift_JIS does not define is U+FFFD, like every byte that does not decode.
        {"text/html; charset=shift_jis",
         "a\xa0"
         "b",
         "a\xef\xbf\xbd"
         "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_body(c.body, c.content_type).text, c.text) << c.content_type;
}

// Bodies that need no conversion skip the decoders; the text must be what the decoders give.
TEST(PageText, UnconvertedBodiesMatchTheDecoders) {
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
        const char* decoder;
    };
    const std::vector<Charset> charsets = {
        {"text/html; charset=utf-8", "UTF-8"},
        {"text/html; charset=UTF8", "UTF-8"},
        {"text/html; charset=ISO-8859-1", "windows-1252"},
        {"text/html; charset=cp1251", "windows-1251"},
    };
    for (const Charset& charset : charsets) {
        for (const std::string& body : bodies) {
            // A UTF-8 byte order mark makes any page UTF-8 (the sniffing tests show it).
            if (std::string_view(charset.decoder) != "UTF-8" && body.starts_with("\xEF\xBB\xBF"))
                continue;
            QStringDecoder decoder(charset.decoder, QStringConverter::Flag::Stateless);
            ASSERT_TRUE(decoder.isValid()) << charset.decoder;
            const QByteArray expected =
                QString(decoder.decode(QByteArray::fromStdString(body))).toUtf8();
            EXPECT_EQ(decode_body(body, charset.content_type).text, expected.toStdString())
                << charset.content_type << ": " << body;
        }
    }
}

TEST(PageText, CharsetParameter) {
    EXPECT_EQ(charset_of("text/html"), std::nullopt);
    EXPECT_EQ(charset_of("text/html; q=1; charset = \"cp1251\" "), "cp1251");
    EXPECT_EQ(charset_of("text/html; charset="), "");
}

}  // namespace
}  // namespace tarvilon
