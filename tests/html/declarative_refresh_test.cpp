// A refresh's content read as a browser reads it, from a meta element or a Refresh header.
#include "html/declarative_refresh.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "html/html_anchor_scanner.h"

namespace tarvilon {
namespace {

// An empty `refresh` means the content is no refresh at all. That differs from a refresh without a
// URL, which has a delay and `std::nullopt` for the URL, and from one whose URL is the empty
// string, as in `0;url=`.
struct RefreshCase {
    const char* content;
    std::optional<DeclarativeRefresh> refresh;
};

DeclarativeRefresh to(std::uint32_t delay, std::string url) { return {delay, std::move(url)}; }
DeclarativeRefresh reload(std::uint32_t delay) { return {delay, std::nullopt}; }

// A fraction is read and dropped, so `3.5` gives 3, and a delay too big for 32 bits stops at
// 4294967295. Where `url=` is not matched in full, the whole rest is the URL: `0;urx` gives `urx`.
// A quoted URL ends at its matching quote, an unquoted one keeps its trailing space. The last
// literal is split in two because a hex escape takes every hex digit after it: `\xA0` followed by
// `0` would be read as one escape.
const RefreshCase REFRESH_CASES[] = {
    {"0;URL='x'", to(0, "x")},
    {"0; url=x", to(0, "x")},
    {"5", reload(5)},
    {"5;", reload(5)},
    {"  7  ", reload(7)},
    {"0 ; url = \"x\"", to(0, "x")},
    {"3.5;url=x", to(3, "x")},
    {".5;url=x", to(0, "x")},
    {"1..2.;url=x", to(1, "x")},
    {"0,url=x", to(0, "x")},
    {"0 url=x", to(0, "x")},
    {"0;x", to(0, "x")},
    {"0;'x y'z", to(0, "x y")},
    {"0;url='x", to(0, "x")},
    {"0;url=\"a'b\"", to(0, "a'b")},
    {"0;url=", to(0, "")},
    {"0;url=  x y ", to(0, "x y ")},
    {"0;UrL=x", to(0, "x")},
    {"0;urx", to(0, "urx")},
    {"0;url x", to(0, "url x")},
    {"0;urlx=y", to(0, "urlx=y")},
    {"0;;url=x", to(0, ";url=x")},
    {"0;\t\n\f\rurl=x", to(0, "x")},
    {"007;url=x", to(7, "x")},
    {"99999999999;url=x", to(4294967295u, "x")},
    {"-1;url=x", std::nullopt},
    {"url=x", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"5x;url=y", std::nullopt},
    {"0:url=x", std::nullopt},
    {"+1;url=x", std::nullopt},
    {"\xC2\xA0"
     "0;url=x",
     std::nullopt},
};

TEST(DeclarativeRefresh, ContentIsReadAsTheSharedRefreshStepsRead) {
    for (const RefreshCase& c : REFRESH_CASES)
        EXPECT_EQ(parse_declarative_refresh(c.content), c.refresh) << "'" << c.content << "'";
}

TEST(DeclarativeRefresh, ThePageGivesTheFirstMetaABrowserActsOn) {
    struct Case {
        const char* what;
        std::string html;
        std::optional<DeclarativeRefresh> refresh;
    };
    // Document order decides, not the delay: with three metas that give nothing, then `1;url=b`,
    // then `0;url=c`, the answer is `b`. The cases expecting nothing hold markup that looks like a
    // refresh but must not count as one.
    const Case cases[] = {
        {"in head", "<head><meta http-equiv=refresh content='0; url=/next'>", to(0, "/next")},
        {"any case, references decoded", "<META HTTP-EQUIV=ReFrEsH CONTENT='2;URL=a&amp;b'>",
         to(2, "a&b")},
        {"in body, after anchors", "<a href=x>x</a><meta http-equiv=refresh content=3>", reload(3)},
        {"the first one that parses",
         "<meta http-equiv=refresh content='x'><meta http-equiv=refresh content=''>"
         "<meta http-equiv=refresh><meta http-equiv=refresh content='1;url=b'>"
         "<meta http-equiv=refresh content='0;url=c'>",
         to(1, "b")},
        {"other http-equiv values are not it",
         "<meta http-equiv=content-type content='0;url=x'><meta name=refresh content=0>",
         std::nullopt},
        {"not inside noscript or template",
         "<noscript><meta http-equiv=refresh content='0;url=n'></noscript>"
         "<template><meta http-equiv=refresh content='0;url=t'></template>",
         std::nullopt},
        {"after noscript ends",
         "<noscript><noscript></noscript></noscript><meta http-equiv=refresh content='0;url=a'>",
         to(0, "a")},
        {"not in text, comments or scripts",
         "<!--<meta http-equiv=refresh content=0>--><script><meta http-equiv=refresh "
         "content=0></script><title><meta http-equiv=refresh content=0></title>",
         std::nullopt},
        {"meta leaves svg content", "<svg><meta http-equiv=refresh content='0;url=s'>", to(0, "s")},
        {"none", "<p>text", std::nullopt},
    };
    // Each page is read twice, through `page_links` and by a scanner used directly, and both must
    // report the same refresh.
    for (const Case& c : cases) {
        EXPECT_EQ(page_links(c.html).refresh, c.refresh) << c.what;
        // The anchors are thrown away here; only the scanner's own refresh is checked, and it is
        // asked for once the scan is over.
        const std::function<void(std::string_view)> ignore = [](std::string_view) {};
        HtmlAnchorScanner scanner(ignore);
        scanner.scan(c.html);
        EXPECT_EQ(scanner.refresh(), c.refresh) << c.what;
    }
}

}  // namespace
}  // namespace tarvilon
