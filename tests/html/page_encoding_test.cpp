// How a page's encoding is found before it is decoded: the label table, the <meta> prescan of
// the first bytes, the legacy-encoding detector and the order in which they are asked.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding_labels.h"
#include "encoded_text.h"
#include "html/encoding_sniffer.h"
#include "html/legacy_encoding_detector.h"
#include "html/meta_prescan.h"
#include "html/text_decoder.h"

namespace tarvilon {
namespace {

using Encoding = std::optional<std::string_view>;

using testing::encoded;

// A label must match as a whole, in any letter case, once ASCII whitespace around it is dropped.
// The answer is the encoding's own name, so several labels lead to one result: cp1251, x-cp1251
// and Windows-1251 all give windows-1251.
TEST(EncodingLabels, LabelsBrowsersKnow) {
    struct Case {
        std::string_view label;
        // No value means an unknown label, which differs from the answer "replacement": hz-gb-2312
        // is a known label for that encoding, while the word replacement is itself no label.
        Encoding encoding;
    };
    const std::vector<Case> cases = {
        {"utf-8", "UTF-8"},
        {"UTF8", "UTF-8"},
        {"unicode-1-1-utf-8", "UTF-8"},
        // ISO-8859-1 and ASCII are read as windows-1252, whose 0x80 to 0x9F are printable.
        {"iso-8859-1", "windows-1252"},
        {"latin1", "windows-1252"},
        {"ascii", "windows-1252"},
        {"US-ASCII", "windows-1252"},
        {"cp1251", "windows-1251"},
        {"x-cp1251", "windows-1251"},
        {"Windows-1251", "windows-1251"},
        {"koi8-r", "KOI8-R"},
        {"koi8_r", "KOI8-R"},
        {"KOI8", "KOI8-R"},
        {"cskoi8r", "KOI8-R"},
        {"koi8-u", "KOI8-U"},
        {"866", "IBM866"},
        {"cp866", "IBM866"},
        {"iso-8859-5", "ISO-8859-5"},
        {"utf-16", "UTF-16LE"},
        {"utf-16be", "UTF-16BE"},
        {"hz-gb-2312", "replacement"},
        {"iso-2022-kr", "replacement"},
        {"x-user-defined", "x-user-defined"},
        {"ks_c_5601-1987", "EUC-KR"},
        {"shift_jis", "Shift_JIS"},
        // Whitespace around a label is ASCII whitespace only.
        {" \t\n\f\rcp1251 \t", "windows-1251"},
        {"\vcp1251", std::nullopt},
        {"cp 1251", std::nullopt},
        // Names that are no label: skipped, never taken for UTF-8.
        {"koi8r", std::nullopt},
        {"replacement", std::nullopt},
        {"utf-7", std::nullopt},
        {"no-such-charset", std::nullopt},
        {"", std::nullopt},
        {"windows-1251windows-1251", std::nullopt},
    };
    // Whole optionals are compared, so rows that expect no encoding pass through the same check as
    // the rest and nothing is dereferenced.
    for (const Case& c : cases) EXPECT_EQ(encoding_for_label(c.label), c.encoding) << c.label;
}

// The prescan reads raw bytes, before any decoding, and yields the encoding of the first meta tag
// that declares a usable one. A tag with an unknown or empty label does not end the search. A
// charset inside content counts only when the same tag has http-equiv set to content-type, in
// either attribute order.
TEST(MetaPrescan, FindsTheDeclarationBrowsersFind) {
    // A tag placed after this padding starts at offset 1020, so only its first four bytes lie
    // within the 1024 that are read.
    const std::string before_1020(1020, ' ');
    // These 21 bytes set the padding of the limit rows. With 1003 spaces in front, the closing
    // bracket is byte 1024, the last one read, and the tag counts. One more space pushes the
    // bracket out, and the unquoted value, whose end is then not seen, is dropped rather than
    // taken as it stands.
    const std::string meta = "<meta charset=koi8-r>";
    struct Case {
        const char* name;
        std::string page;
        Encoding encoding;
    };
    // Two rows expect something other than the label table's answer. A tag that can be read byte
    // by byte as ASCII cannot be in UTF-16, so utf-16le becomes UTF-8, and x-user-defined becomes
    // windows-1252. The comment rows matter because the opener's own dashes may also close it, so
    // a tag right after such a short comment is live, while an unclosed comment hides everything
    // behind it.
    const std::vector<Case> cases = {
        {"charset", "<html><head><meta charset=\"koi8-r\">", "KOI8-R"},
        {"unquoted", "<meta charset=koi8-r>", "KOI8-R"},
        {"single quotes, upper case", "<META CHARSET='KOI8-R'>", "KOI8-R"},
        {"slash after meta", "<meta/charset=koi8-r>", "KOI8-R"},
        {"spaces around =", "<meta charset = \"koi8-r\" >", "KOI8-R"},
        {"http-equiv",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
         "windows-1251"},
        {"content before http-equiv",
         "<meta content='text/html; charset=koi8-r' http-equiv='content-type'>", "KOI8-R"},
        {"content without http-equiv", "<meta content=\"text/html; charset=koi8-r\">",
         std::nullopt},
        {"http-equiv of another kind",
         "<meta http-equiv=refresh content=\"text/html; charset=koi8-r\">", std::nullopt},
        {"charset after other parameters",
         "<meta http-equiv=content-type content=\"text/html; q=1; x=charset; charset=koi8-r; "
         "y=2\">",
         "KOI8-R"},
        {"charset in content not followed by =",
         "<meta http-equiv=content-type content=\"charsetx; charset = 'koi8-r'\">", "KOI8-R"},
        {"unclosed quote in content",
         "<meta http-equiv=content-type content=\"text/html; charset='koi8-r\">", std::nullopt},
        {"charset wins over content",
         "<meta content=\"charset=windows-1251\" http-equiv=content-type charset=koi8-r>",
         "KOI8-R"},
        {"first of two charset attributes", "<meta charset=koi8-r charset=windows-1251>", "KOI8-R"},
        {"meta inside a comment",
         "<!-- <meta charset=\"koi8-r\"> --><meta charset=\"windows-1251\">", "windows-1251"},
        {"comment closed by its own dashes", "<!--><meta charset=koi8-r>", "KOI8-R"},
        {"comment of three dashes", "<!---><meta charset=koi8-r>", "KOI8-R"},
        {"unclosed comment", "<!-- <meta charset=koi8-r>", std::nullopt},
        {"meta inside another tag's quoted attribute",
         "<div title=\"<meta charset=koi8-r>\"><meta charset=windows-1251>", "windows-1251"},
        {"metax is another tag", "<metax charset=koi8-r>", std::nullopt},
        {"processing instruction", "<?php <meta charset=koi8-r> ?>", std::nullopt},
        {"end tag with attributes", "</p title=\"<meta charset=koi8-r>\">", std::nullopt},
        {"unknown label skipped, next meta taken",
         "<meta charset=\"no-such\"><meta charset=\"koi8-r\">", "KOI8-R"},
        {"empty charset", "<meta charset=\"\"><meta charset=cp1251>", "windows-1251"},
        {"UTF-16 in a meta is UTF-8", "<meta charset=utf-16le>", "UTF-8"},
        {"x-user-defined in a meta is windows-1252", "<meta charset=x-user-defined>",
         "windows-1252"},
        {"meta ending at byte 1024", std::string(1024 - meta.size(), ' ') + meta, "KOI8-R"},
        {"meta at byte 1020 cut at 1024", before_1020 + meta, std::nullopt},
        {"value cut at 1024", std::string(1024 - meta.size() + 1, ' ') + meta, std::nullopt},
        {"attribute cut at 1024", std::string(1010, ' ') + "<meta charset=\"koi8-r\">",
         std::nullopt},
        {"nothing", "<html><p>text", std::nullopt},
        {"", "", std::nullopt},
    };
    // The page is printed along with the name, but for the limit rows the name says more, since
    // their pages start with about a thousand spaces.
    for (const Case& c : cases)
        EXPECT_EQ(prescan_meta_charset(c.page), c.encoding) << c.name << ": " << c.page;
}

// The same letters have different bytes in the three encodings, so each text is converted to each
// of them and the detector has to name the one used. It sees only bytes, with no declaration to
// help.
TEST(LegacyEncodingDetector, TellsRussianEncodingsApart) {
    // The texts are chosen to be hard in different ways: three letters that occur only inside an
    // attribute value, a heading all in capitals, and single words as short as two letters. A
    // detector that skipped tags or relied on lower case or on long text would fail here.
    const std::vector<std::string_view> texts = {
        "<a href=\"/кот\">x</a>",
        "<a href=\"/новости.html\">Новости</a>",
        "<h1>НОВОСТИ</h1>",
        "<p>Съешь же ещё этих мягких французских булок, да выпей чаю.</p>",
        "взгляд",
        "щи",
    };
    for (const char* encoding : {"windows-1251", "KOI8-R", "IBM866"}) {
        for (const std::string_view text : texts)
            EXPECT_EQ(guess_legacy_encoding(encoded(encoding, text)), encoding)
                << encoding << ": " << text;
    }
    // Only the first bytes are read.
    const std::string word = encoded("KOI8-R", "новости");
    // The word takes seven bytes in KOI8-R, one per letter, so this padding makes its last letter
    // the last byte read. The subtraction is unsigned, so DETECTOR_BYTES must not be smaller than
    // the word.
    EXPECT_EQ(guess_legacy_encoding(std::string(DETECTOR_BYTES - word.size(), ' ') + word),
              "KOI8-R");
    // Here the word starts one byte past the limit, and the detector is left with spaces alone,
    // which give no guess.
    EXPECT_EQ(guess_legacy_encoding(std::string(DETECTOR_BYTES, ' ') + word), std::nullopt);
    // No byte that reads as a letter: nothing to tell by.
    EXPECT_EQ(guess_legacy_encoding("<p>plain ASCII</p>"), std::nullopt);
    // Empty input gives no guess either; the choice of a default is left to the caller.
    EXPECT_EQ(guess_legacy_encoding(""), std::nullopt);
}

// Real text in each language, short (a link or two) and long (a paragraph), in the encodings
// its pages are written in. The guess must read it back as written; where the encodings of a
// language give its letters different bytes (Czech and Polish in windows-1250 and ISO-8859-2),
// it must also be the encoding itself.
TEST(LegacyEncodingDetector, ReadsEachLanguageInItsEncoding) {
    struct Case {
        const char* language;
        // Every text is tried in each of these encodings, so all its characters must exist in all
        // of them.
        std::vector<const char*> encodings;
        std::string_view text;
    };
    const std::vector<const char*> western = {"windows-1252"};
    // Central European rows must take their list from this vector. The check for shared bytes
    // below compares the vectors, whose elements are pointers, so a list spelled out again from
    // equal literals might not compare equal.
    const std::vector<const char*> central = {"windows-1250", "ISO-8859-2"};
    const std::vector<const char*> cyrillic = {"windows-1251", "KOI8-R", "IBM866"};
    const std::vector<Case> cases = {
        {"French", western, "<a href=\"/café.html\">Café</a>"},
        {"French", western, "<a href=\"/été/\">Été</a> <a href=\"/fêtes.html\">Fêtes</a>"},
        {"French", western, "<title>Présentation</title>"},
        {"French", western,
         "<p>L'été dernier, nous avons visité la forêt près de Québec ; le château était très "
         "beau et la rivière gelée à côté. Où êtes-vous allés ? À bientôt, François.</p>"},
        {"German", western, "<a href=\"/über-uns.html\">Über uns</a>"},
        {"German", western, "<a href=\"/grüße\">Grüße</a>"},
        {"German", western,
         "<p>Die Straße führt über die Brücke zum Schloß; dort können Sie schön spazieren "
         "gehen, Äpfel kaufen und den Blick auf die Stadt genießen.</p>"},
        {"Spanish", western, "<a href=\"/año.html\">Año</a>"},
        {"Spanish", western, "<a href=\"/información\">Información</a>"},
        {"Spanish", western,
         "<p>¿Dónde está la estación? Mañana iremos a la ciudad para comprar pan, leche y "
         "azúcar; el niño está muy feliz. ¡Qué día más bonito!</p>"},
        {"Portuguese", western, "<a href=\"/informações\">Informações</a> São Paulo"},
        {"Italian", western, "<a href=\"/città.html\">La città</a>, perché no?"},
        {"Swedish", western, "<a href=\"/öppettider\">Öppettider</a> för år 2024"},
        {"Czech", central, "<a href=\"/příliš.html\">Příliš</a>"},
        {"Czech", central, "<a href=\"/kůň\">Žluťoučký kůň</a>"},
        {"Czech", central,
         "<p>Příliš žluťoučký kůň úpěl ďábelské ódy. Vítejte na naší stránce, kde najdete "
         "informace o městě, jeho historii a službách pro občany.</p>"},
        {"Polish", central, "<a href=\"/zażółć.html\">Zażółć</a>"},
        {"Polish", central, "<a href=\"/łódź\">Łódź</a>"},
        {"Polish", central,
         "<p>Zażółć gęślą jaźń. Witamy na naszej stronie, gdzie znajdziesz informacje o "
         "mieście, jego historii, a także ważne wiadomości dla mieszkańców.</p>"},
        {"Hungarian", central, "<a href=\"/tükörfúrógép\">Árvíztűrő tükörfúrógép</a>"},
        {"Slovak", central, "<a href=\"/ďakujeme\">Ďakujeme, že ste prišli</a>"},
        {"Russian", cyrillic, "<a href=\"/новости.html\">Новости</a>"},
        {"Russian", cyrillic, "<a href=\"/о-нас\">О нас</a>"},
        {"Russian", cyrillic,
         "<p>Съешь же ещё этих мягких французских булок, да выпей чаю. Добро пожаловать на наш "
         "сайт: здесь вы найдёте новости города, его историю и расписание.</p>"},
    };
    for (const Case& c : cases) {
        for (const char* encoding : c.encodings) {
            // The texts are UTF-8 in this source; from here on the detector gets only the
            // converted bytes.
            const std::string bytes = encoded(encoding, c.text);
            const std::optional<std::string_view> guess = guess_legacy_encoding(bytes);
            // This must be an ASSERT, because the next lines dereference the guess. A missing
            // guess therefore ends the whole test, and later rows are not tried.
            ASSERT_TRUE(guess) << c.language << " in " << encoding << ": " << c.text;
            // Reading the text back is the check that holds for every row, even where two encoding
            // names would be equally right.
            EXPECT_EQ(decode_text(bytes, *guess), c.text)
                << c.language << " in " << encoding << " read as " << *guess;
            // Windows-1250 and ISO-8859-2 share the bytes of á, é, í, ó, ú, ý, č, ř, ě, ů, ł, ó;
            // only the others tell them apart.
            const bool shared = c.encodings == central &&
                                bytes == encoded("windows-1250", c.text) &&
                                bytes == encoded("ISO-8859-2", c.text);
            // In the Hungarian row ű is 0xFB and ő is 0xF5 in both encodings, so either name is
            // accepted. In Příliš the š is 0x9A in windows-1250 but 0xB9 in ISO-8859-2, so the
            // name must match. For Western and Cyrillic rows shared is false, and the name is
            // checked every time.
            if (!shared) {
                EXPECT_EQ(*guess, encoding) << c.language << ": " << c.text;
            }
        }
    }
}

// A byte order mark comes first, then the Content-Type label, then the meta tag. Only when none of
// them names an encoding does the content decide: bytes that are valid UTF-8, plain ASCII
// included, are UTF-8, and others go by the detector's guess.
TEST(EncodingSniffer, AsksInTheOrderBrowsersDo) {
    // The text really is KOI8-R, as its meta tag says, so the row where Content-Type wins shows
    // that a header is obeyed even against both the tag and the bytes.
    const std::string koi8_meta = "<meta charset=koi8-r>" + encoded("KOI8-R", "<p>Привет</p>");
    struct Case {
        const char* name;
        // A std::string can hold NUL bytes; the UTF-16LE row passes its length, 4, since a plain
        // literal would stop at the zero.
        std::string body;
        const char* content_type;
        std::string_view encoding;
        // Length of the mark at the start of the body, 3 bytes for UTF-8 and 2 for UTF-16; it is 0
        // whenever the encoding was found in another way.
        std::size_t bom_size;
    };
    // Unknown and empty labels count as no label, so the next source is asked. In the last row the
    // bytes B0 B1 B2 are UTF-8 continuation bytes with no lead byte, so UTF-8 is ruled out, and
    // windows-1251 is the answer when nothing else settles it.
    const std::vector<Case> cases = {
        {"UTF-8 mark over Content-Type", "\xEF\xBB\xBF<p>Ж", "text/html; charset=windows-1251",
         "UTF-8", 3},
        {"UTF-16LE mark", std::string("\xFF\xFE<\0", 4), "text/html", "UTF-16LE", 2},
        {"UTF-16BE mark over meta", "\xFE\xFF<meta charset=koi8-r>", "text/html", "UTF-16BE", 2},
        {"Content-Type over meta", koi8_meta, "text/html; charset=cp1251", "windows-1251", 0},
        {"meta", koi8_meta, "text/html", "KOI8-R", 0},
        {"unknown Content-Type label skipped", koi8_meta, "text/html; charset=no-such", "KOI8-R",
         0},
        {"empty Content-Type label skipped", koi8_meta, "text/html; charset=", "KOI8-R", 0},
        {"undeclared UTF-8", "<p>Привет</p>", "text/html", "UTF-8", 0},
        {"undeclared ASCII", "<p>plain</p>", "text/html", "UTF-8", 0},
        {"undeclared, detected", encoded("KOI8-R", "<p>Привет</p>"), "text/html", "KOI8-R", 0},
        {"undeclared, detected Latin", encoded("windows-1252", "<p>Café</p>"), "text/html",
         "windows-1252", 0},
        {"undeclared, nothing to tell by", "<p>\xB0\xB1\xB2</p>", "text/html", "windows-1251", 0},
    };
    for (const Case& c : cases) {
        const SniffedEncoding sniffed = sniff_encoding(c.body, c.content_type);
        EXPECT_EQ(sniffed.encoding, c.encoding) << c.name;
        EXPECT_EQ(sniffed.bom_size, c.bom_size) << c.name;
    }
}

}  // namespace
}  // namespace tarvilon
