// What the crawler gets from for_each_anchor_href on the shapes of markup that decide it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "html/html_anchor_scanner.h"

namespace tarvilon {
namespace {

// Small pieces of markup go through the anchor scanner, and the hrefs that come out are compared
// with lists written by hand. The rows of the four tables become parameters of one test body,
// which reads the markup through anchor_hrefs and again through for_each_anchor; `what` is printed
// when a row fails. Two plain tests stand beside them: one shifts the same markup byte by byte,
// the other reads the base href and the anchors through page_links. An expected list is in
// document order, and an anchor with an empty href has an entry while one without href has none.
struct AnchorCase {
    const char* what;
    std::string html;
    std::vector<std::string> hrefs;
};

// Has no state of its own: a row reaches the test through GetParam(), and only tables named in an
// INSTANTIATE_TEST_SUITE_P line below are run.
class AnchorHrefs : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(AnchorHrefs, AreFoundAsABrowserTokenizesThem) {
    EXPECT_EQ(anchor_hrefs(GetParam().html), GetParam().hrefs) << GetParam().what;
    // Reading the anchors' texts too leaves the hrefs as they were.
    std::vector<std::string> with_texts;
    // The strings are built inside the callback, so the comparison after the scan does not depend
    // on how long a.href stays valid.
    for_each_anchor(GetParam().html,
                    [&](const ScannedAnchor& a) { with_texts.emplace_back(a.href); });
    EXPECT_EQ(with_texts, GetParam().hrefs) << GetParam().what;
}

// The row with a NUL gives its length, 14 bytes, since a std::string made from a plain literal
// would stop at the NUL. Its expected text is split in two literals because the "b" would
// otherwise be read as a further hex digit of \xBD. Bad bytes are replaced by maximal part: the
// cut-off sequence E2 82 gives one U+FFFD, while the surrogate ED A0 80 gives three, one for each
// byte. A tag that the input ends in gives no anchor, even when its href was complete.
const AnchorCase TAGS_AND_ATTRIBUTES[] = {
    {"any letter case", "<A HREF='x'><a Href=y><aB href=no>", {"x", "y"}},
    {"first of duplicate attributes", "<a href=1 HREF=2 href=3>", {"1"}},
    {"attribute without value", "<a href><a href=''>", {"", ""}},
    {"anchor without href", "<a name=x><a hrefx=y>", {}},
    {"end tags carry nothing", "</a href=x>", {}},
    {"self-closing and slash-separated", "<a/href=x><a href=y/>", {"x", "y/"}},
    {"unquoted value stops at white space", "<a href=a\tb>", {"a"}},
    {"tag cut by end of input", "<a href=x><a href=y", {"x"}},
    {"value cut by end of input", "<a href=\"x", {}},
    {"CR and CRLF read as LF", "<a href=\"a\r\nb\rc\">", {"a\nb\nc"}},
    {"NUL becomes U+FFFD",
     std::string("<a href=\"a\0b\">", 14),
     {"a\xEF\xBF\xBD"
      "b"}},
    {"bytes that are not UTF-8", "<a href=\"\xFF/x\xE2\x82\">", {"\xEF\xBF\xBD/x\xEF\xBF\xBD"}},
    {"surrogate bytes", "<a href=\xED\xA0\x80>", {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
};

// In an attribute a name without its semicolon stays as written before "=" or a letter or digit.
// So of the three &copy in the second row only the last, before the closing quote, becomes C2 A9,
// and &notit; stays although "not" is a known name. &#x80; and &#x9F; map to the euro sign and
// U+0178, but windows-1252 has nothing for 0x81, which stays U+0081. 99999999999 does not fit 32
// bits and must still end as U+FFFD.
const AnchorCase CHARACTER_REFERENCES[] = {
    {"named with semicolon", "<a href='?a=1&amp;b=2&lt;'>", {"?a=1&b=2<"}},
    {"legacy name before = or alnum stays",
     "<a href='?x&copy=1&copyz&copy'>",
     {"?x&copy=1&copyz\xC2\xA9"}},
    {"legacy name before other text decodes", "<a href='&amp/&not;'>", {"&/\xC2\xAC"}},
    {"longest name wins", "<a href='&notin;&notit;'>", {"\xE2\x88\x89&notit;"}},
    {"unknown name stays", "<a href='&bogus;&'>", {"&bogus;&"}},
    {"decimal and hexadecimal", "<a href='&#65;&#x42&#X43;'>", {"ABC"}},
    {"replaced code points",
     "<a href='&#0;&#xD800;&#x110000;&#99999999999;'>",
     {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
    {"C1 controls read as windows-1252",
     "<a href='&#x80;&#x9F;&#x81;'>",
     {"\xE2\x82\xAC\xC5\xB8\xC2\x81"}},
    {"no digits", "<a href='&#;&#x;'>", {"&#;&#x;"}},
};

// In the escaped script, "<!--<script>" makes the next </script> close only the inner level, so
// href=1 is still script data and the second </script> ends the element. The bogus CDATA comment
// ends at the first ">", which is that of <a href=1>; the "]]>" after it is plain text.
const AnchorCase CONTENT_MODELS[] = {
    {"comments hide", "<!-- <a href=1> --><!--> <a href=2>", {"2"}},
    {"script data", "<script><a href=1></script><a href=2>", {"2"}},
    {"script end tag needs a delimiter", "<script></scripty><a href=1></script >", {}},
    {"escaped script", "<script><!--<script></script><a href=1></script><a href=2>", {"2"}},
    {"rcdata and rawtext",
     "<title><a href=1></title><textarea><a href=2></textarea><style><a href=3></style>"
     "<xmp><a href=4></xmp><iframe><a href=5></iframe><noembed><a href=6></noembed>"
     "<noframes><a href=7></noframes><a href=8>",
     {"8"}},
    {"self-closing flag ignored on HTML elements", "<title/><a href=1></title><a href=2>", {"2"}},
    {"rcdata decodes nothing for the tag test", "<title>&lt;a href=1></title>", {}},
    {"plaintext to the end", "<a href=1><plaintext></plaintext><a href=2>", {"1"}},
    {"noscript is ordinary markup", "<noscript><a href=1></noscript>", {"1"}},
    {"CDATA is a bogus comment in HTML", "<![CDATA[<a href=1>]]><a href=2>", {"2"}},
};

// Most rows use style or script as a probe. In HTML their content is text, so an anchor inside is
// not found; in svg or math they are ordinary elements, so it is. The result thus tells which
// rules held at that point: in <svg><g><p><style><a href=1> the p has left svg, the style is an
// HTML one, and nothing is found.
const AnchorCase FOREIGN_CONTENT[] = {
    {"svg anchors count", "<svg><a href=1></a></svg>", {"1"}},
    {"style in svg is markup",
     "<svg><style><a href=1></style></svg><style><a href=2></style>",
     {"1"}},
    {"CDATA in svg", "<svg><![CDATA[<a href=1>]]></svg><a href=2>", {"2"}},
    {"integration point uses HTML rules",
     "<svg><foreignObject><style><a href=1></style></foreignObject><style><a href=2></style>"
     "</svg>",
     {"2"}},
    {"svg title is no rcdata", "<svg><title><a href=1></title></svg>", {"1"}},
    {"breakout tag ends svg", "<svg><g><p><style><a href=1></style>", {}},
    {"font breaks out only with its attributes",
     "<svg><font><style><a href=1></style></font><font color=red><style><a href=2></style>",
     {"1"}},
    {"closing an HTML parent closes svg", "<div><svg><g></div><script><a href=1></script>", {}},
    {"an end tag of nothing open leaves svg open", "<svg></div><style><a href=1></style>", {"1"}},
    {"closing an anchor around svg closes it",
     "<a href=1><svg></a><style><a href=2></style>",
     {"1"}},
    {"self-closing svg is empty", "<svg/><script><a href=1></script>", {}},
    {"mathml text integration point", "<math><mi><script><a href=1></script></mi></math>", {}},
    {"mathml elsewhere", "<math><mrow><script><a href=1></script></mrow></math>", {"1"}},
    {"annotation-xml by encoding",
     "<math><annotation-xml encoding=TEXT/HTML><style><a href=1></style></annotation-xml>"
     "<annotation-xml><style><a href=2></style></annotation-xml></math>",
     {"2"}},
    // Once the page can open no more foreign content, fewer tags are read. Here it opens again
    // (its style is markup), inside an element opened after the first closed (which closes it).
    {"a second svg after the first closed",
     "<svg></svg><div><svg><style><a href=1></style></div><style><a href=2></style>",
     {"1"}},
    {"a second svg in any letter case",
     "<SVG></SVG><div><sVg><style><a href=1></style></div><style><a href=2></style>",
     {"1"}},
    {"a second math",
     "<math></math><div><MATH><style><a href=1></style></div><style><a href=2></style>",
     {"1"}},
    {"an svg that is no tag is counted all the same",
     "<!--<svg>--><div><svg><style><a href=1></style></div><style><a href=2></style>",
     {"1"}},
    {"text states after the last svg",
     "<svg></svg><title><a href=1></title><textarea><a href=2></textarea><xmp><a href=3></xmp>"
     "<a href=4>",
     {"4"}},
};

// The same markup at every offset from the start of the page, so that each of its bytes falls
// on every place of a block of the quick search for svg and math.
TEST(AnchorHrefs, ForeignContentIsFoundAtAnyOffset) {
    for (const std::string_view opener : {"svg", "SVG", "math", "MaTh"}) {
        // 40 offsets in a row reach each position of a block of up to 40 bytes; a search that
        // reads wider blocks needs a higher bound here.
        for (std::size_t offset = 0; offset < 40; ++offset) {
            // The leading x's are plain text and change nothing in the parse. The first style is
            // inside svg or math, so href=1 counts; </div> closes the foreign element too, so the
            // second style hides href=2.
            const std::string html = std::string(offset, 'x') + "<div><" + std::string(opener) +
                                     "><style><a href=1></style></div><style><a href=2></style>";
            EXPECT_EQ(anchor_hrefs(html), std::vector<std::string>{"1"}) << html;
        }
    }
}

// Without a name generator, googletest names the cases by their index in the table, so a row
// inserted in the middle renumbers those after it. A new table needs a line of its own here.
INSTANTIATE_TEST_SUITE_P(TagsAndAttributes, AnchorHrefs, ::testing::ValuesIn(TAGS_AND_ATTRIBUTES));
INSTANTIATE_TEST_SUITE_P(CharacterReferences, AnchorHrefs,
                         ::testing::ValuesIn(CHARACTER_REFERENCES));
INSTANTIATE_TEST_SUITE_P(ContentModels, AnchorHrefs, ::testing::ValuesIn(CONTENT_MODELS));
INSTANTIATE_TEST_SUITE_P(ForeignContent, AnchorHrefs, ::testing::ValuesIn(FOREIGN_CONTENT));

// The base href comes from the same single pass; the anchors are what anchor_hrefs gives.
TEST(PageLinks, FirstHtmlBaseElementWithAnHref) {
    struct Case {
        const char* what;
        std::string html;
        // nullopt means that no base element had an href; an empty string means that one did and
        // it was empty. The "empty" row shows the difference: href='' is taken and the later
        // href=z is not.
        std::optional<std::string> base_href;
        std::vector<std::string> hrefs;
    };
    // The href is decoded but not trimmed or resolved: ' &amp;x\y ' keeps its outer spaces and its
    // backslash. Inside foreignObject HTML rules hold again, so a base there is an HTML one and
    // comes before a later one outside.
    const Case cases[] = {
        {"the first one, after anchors too",
         "<a href=x><base href='/b/'><a href=y><base href='/c/'>",
         "/b/",
         {"x", "y"}},
        {"the first that has an href", "<base target=_top><BASE HREF=y>", "y", {}},
        {"decoded, as written otherwise", "<base href=' &amp;x\\y '>", " &x\\y ", {}},
        {"empty", "<base href=''><base href=z>", "", {}},
        {"none", "<a href=x>", std::nullopt, {"x"}},
        {"end tags carry nothing", "</base href=x><base href=y>", "y", {}},
        {"not in text, comments or scripts",
         "<title><base href=t></title><!--<base href=c>--><script><base href=s></script>"
         "<textarea><base href=a></textarea><base href=u>",
         "u",
         {}},
        {"an svg element of that name is none",
         "<svg><base href=svg></svg><math><base href=math></math><base href=html>",
         "html",
         {}},
        {"html again inside foreignObject",
         "<svg><foreignObject><base href=in></foreignObject></svg><base href=out>",
         "in",
         {}},
    };
    for (const Case& c : cases) {
        const PageLinks links = page_links(c.html);
        EXPECT_EQ(links.base_href, c.base_href) << c.what;
        // href_list is given the page again, so it must be the same text that page_links read.
        EXPECT_EQ(links.href_list(c.html), c.hrefs) << c.what;
        EXPECT_EQ(links.href_list(c.html), anchor_hrefs(c.html)) << c.what;
    }
}

}  // namespace
}  // namespace tarvilon
