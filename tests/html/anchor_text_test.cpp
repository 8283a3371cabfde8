// The text page_links and for_each_anchor give each anchor: what the link shows in a browser.
#include "html/anchor_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/html_anchor_scanner.h"

namespace tarvilon {
namespace {

using Anchors = std::vector<std::pair<std::string, std::string>>;  // href, text

// Copies href and text into strings of their own, in the order the callback is called. An anchor
// without text still gives a pair, with "" as its text, so the positions match those of PageLinks.
Anchors scanned(std::string_view html) {
    Anchors anchors;
    for_each_anchor(html, [&](const ScannedAnchor& a) { anchors.emplace_back(a.href, a.text); });
    return anchors;
}

// Appends whole copies of `s`, so a character of several bytes is not split; n = 0 gives an empty
// string.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

struct TextCase {
    const char* what;
    std::string html;
    Anchors anchors;
};

// The longest text that is kept whole. Both constants must stay above TEXT_CASES: objects in one
// source file are initialised in the order of their definitions, and the table's rows are built
// from these strings.
const std::string CUT_200 = repeat("x", 200);
// 200 code points in 400 bytes, so a limit counted in bytes would cut this text and fail the row
// that uses it.
const std::string CYRILLIC_200 = repeat("\xD0\xB6", 200);  // ж

// The limit counts code points after white space is collapsed. "x      " a hundred times is 700
// bytes, but it shows as 100 x's with 99 spaces between them, 199 in all, and is not cut. With 199
// x's, a space and "yz", the first 200 would end in the space, so it is dropped and the ellipsis
// follows the last x. The row with a NUL gives its length, 18 bytes, since a plain literal would
// end at the NUL. An empty alt adds no second space: A, nothing and B show as "A B".
const TextCase TEXT_CASES[] = {
    {"plain", "<a href=x>Home</a>", {{"x", "Home"}}},
    {"descendants' text",
     "<a href=x><b>Bold</b> and <i>it</i>alic</a>",
     {{"x", "Bold and italic"}}},
    {"white space stripped and collapsed",
     "<a href=x>\n\t  Two \r\n\f words\n </a>",
     {{"x", "Two words"}}},
    {"only ASCII white space collapses",
     "<a href=x>a\xC2\xA0\xC2\xA0 b</a>",
     {{"x", "a\xC2\xA0\xC2\xA0 b"}}},
    {"references decoded",
     "<a href=x>Tom &amp; Jerry&nbsp;&#x416;&lt;</a>",
     {{"x", "Tom & Jerry\xC2\xA0\xD0\x96<"}}},
    {"a reference spelling white space collapses too",
     "<a href=x>a&#32;&#9; b</a>",
     {{"x", "a b"}}},
    {"NUL dropped, bad bytes U+FFFD",
     std::string("<a href=x>a\0b\xFF</a>", 18),
     {{"x", "ab\xEF\xBF\xBD"}}},
    {"no text", "<a href=x></a><a href=y> \n </a>", {{"x", ""}, {"y", ""}}},
    {"ends at the next anchor, which closes it",
     "<a href=1>one<a href=2>two</a>after",
     {{"1", "one"}, {"2", "two"}}},
    {"an anchor without href closes it too", "<a href=1>one<a name=n>not</a>", {{"1", "one"}}},
    {"ends at the end of the page", "<a href=x>cut <b>off", {{"x", "cut off"}}},
    {"text after the end tag is not its",
     "<a href=x>in</a> out <a href=y>in2</A>",
     {{"x", "in"}, {"y", "in2"}}},
    {"hidden elements' text is not shown",
     "<a href=x>a<script>s()</script>b<style>p{}</style>c<template>t</template>d"
     "<noscript>n</noscript>e<title>t</title>f<iframe>i</iframe>g</a>",
     {{"x", "abcdefg"}}},
    {"hidden elements nest and end",
     "<a href=x>a<template><template>t</template>u</template>b</a>",
     {{"x", "ab"}}},
    {"a stray end tag of a hidden element hides nothing more",
     "<a href=x>a</script>b</template>c</a>",
     {{"x", "abc"}}},
    {"a tag inside a script is its text", "<a href=x>a<script></a></script>b</a>", {{"x", "ab"}}},
    {"comments are not text", "<a href=x>a<!-- c -->b</a>", {{"x", "ab"}}},
    {"text of textarea and xmp is shown",
     "<a href=x><textarea>t</textarea> <xmp><b></xmp></a>",
     {{"x", "t <b>"}}},
    {"a line break reads as white space",
     "<a href=x>one<br>two<br/>three</a>",
     {{"x", "one two three"}}},
    {"so do the edges of blocks",
     "<a href=x><h3>Title</h3><p>Text</p><div>More</div></a>",
     {{"x", "Title Text More"}}},
    {"inline elements join words", "<a href=x>Ex<span>am</span>ple</a>", {{"x", "Example"}}},
    {"an image's alt when there is no text",
     "<a href=x> <img src=i alt=' Logo  &amp; name '> </a>",
     {{"x", "Logo & name"}}},
    {"several images' alts in order",
     "<a href=x><img alt=A><img alt><img alt=B></a>",
     {{"x", "A B"}}},
    {"text wins over alt", "<a href=x><img alt=Logo> Home</a>", {{"x", "Home"}}},
    {"an image in a hidden element gives nothing",
     "<a href=x><noscript><img alt=n></noscript></a>",
     {{"x", ""}}},
    {"text in svg is shown, its style and script are not",
     "<a href=x><svg><text>Chart</text><style>.a{}</style><script>f()</script></svg></a>",
     {{"x", "Chart"}}},
    {"an svg anchor is an anchor", "<svg><a href=s>in svg</a></svg>", {{"s", "in svg"}}},
    {"CDATA text in svg", "<a href=x><svg><![CDATA[c<d]]></svg></a>", {{"x", "c<d"}}},
    {"200 code points are kept", "<a href=x>" + CUT_200 + "</a>", {{"x", CUT_200}}},
    {"more are cut and end in an ellipsis",
     "<a href=x>" + CUT_200 + "y</a>",
     {{"x", CUT_200 + "\xE2\x80\xA6"}}},
    {"cut on code points, never inside one",
     "<a href=x>\xD0\xB6" + CYRILLIC_200 + "</a>",
     {{"x", CYRILLIC_200 + "\xE2\x80\xA6"}}},
    {"white space collapsed before it counts",
     "<a href=x>   " + repeat("x      ", 100) + "</a>",
     {{"x", repeat("x ", 99) + "x"}}},
    {"a space at the cut is dropped",
     "<a href=x>" + repeat("x", 199) + " yz</a>",
     {{"x", repeat("x", 199) + "\xE2\x80\xA6"}}},
};

TEST(AnchorText, IsWhatTheLinkShows) {
    for (const TextCase& c : TEXT_CASES) {
        EXPECT_EQ(scanned(c.html), c.anchors) << c.what;
        const PageLinks links = page_links(c.html);
        // These two are ASSERTs because the loop below indexes by the expected count; after a
        // mismatch it could read past the end. The texts have a count of their own, which must
        // agree with that of the links.
        ASSERT_EQ(links.size(), c.anchors.size()) << c.what;
        ASSERT_EQ(links.texts.size(), c.anchors.size()) << c.what;
        for (std::size_t i = 0; i < c.anchors.size(); ++i) {
            EXPECT_EQ(links.href(i, c.html), c.anchors[i].first) << c.what;
            EXPECT_EQ(links.text(i, c.html), c.anchors[i].second) << c.what;
        }
    }
}

// A text the page spells as shown is a range of the page; only a changed one is stored.
TEST(AnchorText, IsStoredOnlyWhenItDiffersFromThePage) {
    // The anchors differ from the page in one way each: not at all, by outer spaces, by a
    // reference, by being in two pieces, by coming from an alt, and by having no text. The checks
    // below go by these positions.
    const std::string html =
        "<a href=1>As written</a><a href=2> padded </a><a href=3>a&amp;b</a>"
        "<a href=4>two<b>pieces</b></a><a href=5><img alt=alt></a><a href=6></a>";
    const PageLinks links = page_links(html);
    ASSERT_EQ(links.texts.size(), 6u);
    EXPECT_TRUE(links.texts[0].in_page);
    EXPECT_EQ(html.substr(links.texts[0].offset, links.texts[0].size), "As written");
    // Covers anchors 2 to 5. Even " padded " is expected in storage, though its trimmed text
    // stands in the page. The sixth is left out, as for an empty text only the result is checked.
    for (std::size_t i = 1; i < 5; ++i) EXPECT_FALSE(links.texts[i].in_page) << i;
    EXPECT_EQ(links.storage.find("As written"), std::string::npos);
    for (const std::string_view stored : {"padded", "a&b", "twopieces", "alt"})
        EXPECT_NE(links.storage.find(stored), std::string::npos) << stored;
    EXPECT_EQ(links.text(5, html), "");
    std::vector<bool> in_page;
    for_each_anchor(html, [&](const ScannedAnchor& a) {
        // for_each_anchor hands out a view, so where the view points tells whether the text was
        // copied. The test for empty comes first, so that the sixth anchor gives false wherever
        // its view points.
        in_page.push_back(!a.text.empty() && lies_within(a.text, html));
    });
    EXPECT_EQ(in_page, (std::vector<bool>{true, false, false, false, false, false}));
}

TEST(AnchorTextBuilder, BreaksAndPiecesCollapseAcrossEachOther) {
    const std::string page = "word";
    AnchorTextBuilder b;
    b.start(page);
    // A break before the first text leaves nothing behind: the builder still counts as empty, and
    // no space leads the text.
    b.add_break();
    EXPECT_TRUE(b.empty());
    b.add(std::string_view(page));
    // Compares addresses, not characters: a single piece that lies in the page is returned as a
    // view of the page itself, so `page` must outlive the builder's use.
    EXPECT_EQ(b.text().data(), page.data());
    b.add_break();
    b.add_break();
    // Two breaks and a space between the words come out as one space, and the space that ends
    // "next " is not shown.
    b.add(" ");
    b.add("next ");
    EXPECT_EQ(b.text(), "word next");
    // Starting again must drop the text gathered so far, as one builder can serve several anchors
    // in turn.
    b.start(page);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.text(), "");
}

}  // namespace
}  // namespace tarvilon
