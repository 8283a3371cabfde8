// Whole crawls where the address a link names decides what is visited and checked: the page's
// base element, hrefs read as browsers read them, and one resource in two spellings. Each runs
// with one check at a time and with several, which must give the same.
#include <gtest/gtest.h>

#include <algorithm>

#include "log_rule.h"
#include "loopback_servers.h"
#include "record_printer.h"
#include "test_settings.h"
#include "walk/crawler.h"

namespace tarvilon {
namespace {

using testing::LoopbackHttp;
using testing::RecordingEvents;
using Lines = std::vector<std::pair<std::string, LogTag>>;

const std::string& RULE = testing::LOG_RULE;

const LinkKind INTERNAL_LINK = LinkKind::internal;
const LinkKind EXTERNAL_LINK = LinkKind::external;

// The handler captures body and type by value because it runs long after this call returns, and
// many bodies passed in are temporaries built by concatenation. A handler registered with Get also
// answers HEAD in httplib, so one call covers both the link check and the page fetch.
void serve(httplib::Server& server, const std::string& path, const std::string& body,
           const std::string& type = "text/html; charset=utf-8") {
    server.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, type);
    });
}

// A plain text page ends the walk there: the crawler logs it as skipped and takes no links from
// it. It suits targets where only the address matters.
void text(httplib::Server& server, const std::string& path) {
    serve(server, path, "text", "text/plain");
}

// Works on its own copy, so the caller's list stays in arrival order. Sorting drops the order of
// requests from a comparison but keeps duplicates, so an unexpected second request still fails the
// test.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The parameter becomes parallel_hosts. GoogleTest builds a new fixture for each test and
// parameter, so results and events start empty each time.
class LinkAddressTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { testing::clear_proxy_environment(); }
    // The servers must be started before this call. The crawler lives only inside it, while
    // results and events belong to the fixture and can be read once it returns.
    void run(const std::string& start) {
        CrawlSettings settings = testing::fast_settings();
        settings.parallel_hosts = GetParam();
        Crawler crawler(results, events, settings);
        crawler.crawl(start);
    }
    RunResults results;
    RecordingEvents events;
};

TEST_P(LinkAddressTest, BaseElementSetsTheBaseOfEveryRelativeLink) {
    LoopbackHttp site;
    LoopbackHttp other;
    // The address is taken before start() because the page bodies and expected lines are built
    // from it. It has no trailing "/", so paths are appended with their own.
    const std::string s = site.url("");
    const std::string ext = other.url("");
    // The first base with an href counts, also for the anchor before it.
    serve(site.server(), "/dir/page",
          "<a href='before'>1</a><base target=x><base href='/other/'><base href='/ignored/'>"
          "<a href='after'>2</a><a href='/dir/far'>3</a><a href='/dir/bad'>4</a>");
    // A base on another host makes the relative links external.
    serve(site.server(), "/dir/far",
          "<base href='" + ext + "/x/'><a href='y'>5</a><a href='/z'>6</a>");
    // One that does not resolve leaves the page address the base.
    serve(site.server(), "/dir/bad", "<a href='x'>7</a><base href='http://[oops/'>");
    // These are the addresses the links should reach. Those a wrong base would give, such as
    // /dir/before, have no handler and would come back as 404.
    for (const char* path : {"/other/before", "/other/after", "/dir/x"}) text(site.server(), path);
    for (const char* path : {"/x/y", "/z"}) text(other.server(), path);
    site.start();
    other.start();

    run(s + "/dir/page");
    // The order is part of the check. Links of the first page become pages 2 to 5 in document
    // order, and /dir/x, found on page 5, comes after them as 6. Under page 4, "y" resolves inside
    // the base's folder to /x/y, while "/z" keeps only the base's host.
    const Lines expected = {
        {"Сайт: " + s + "/dir/page", LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + s + "/dir/page", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"[2] " + s + "/other/before", LogTag::page},
        {"    ↷ Пропущено (не HTML)", LogTag::skip},
        {"[3] " + s + "/other/after", LogTag::page},
        {"    ↷ Пропущено (не HTML)", LogTag::skip},
        {"[4] " + s + "/dir/far", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"    ↗ [Внешняя] [200] " + ext + "/x/y", LogTag::external},
        {"    ↗ [Внешняя] [200] " + ext + "/z", LogTag::external},
        {"[5] " + s + "/dir/bad", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"[6] " + s + "/dir/x", LogTag::page},
        {"    ↷ Пропущено (не HTML)", LogTag::skip},
    };
    EXPECT_EQ(events.lines(), expected);
    const std::string root = s + "/dir/page";
    // The text defaults to empty because records of working internal links are expected without
    // it, whereas external ones carry the anchor's text.
    auto rec = [&](const std::string& page, const std::string& link, LinkKind type,
                   const std::string& text = "") {
        return LinkRecord{root, page, link, type, 200, "", text};
    };
    // The start page has no record here, since no link leads to it. Targets that are not HTML
    // still count as working links.
    EXPECT_EQ(results.internal(),
              (std::vector<LinkRecord>{rec(root, s + "/other/before", INTERNAL_LINK),
                                       rec(root, s + "/other/after", INTERNAL_LINK),
                                       rec(root, s + "/dir/far", INTERNAL_LINK),
                                       rec(root, s + "/dir/bad", INTERNAL_LINK),
                                       rec(s + "/dir/bad", s + "/dir/x", INTERNAL_LINK)}));
    EXPECT_EQ(results.external(),
              (std::vector<LinkRecord>{rec(s + "/dir/far", ext + "/x/y", EXTERNAL_LINK, "5"),
                                       rec(s + "/dir/far", ext + "/z", EXTERNAL_LINK, "6")}));
    EXPECT_TRUE(results.broken().empty());
    // An external link is checked with one HEAD and its body is never fetched.
    EXPECT_EQ(sorted(other.requests()), (std::vector<std::string>{"HEAD /x/y", "HEAD /z"}));
    // The sum is zero only if none was asked for: the first two would mean the base was ignored,
    // /dir/y that the foreign base was, and /ignored/after that the second base won.
    EXPECT_EQ(site.count("HEAD /dir/before") + site.count("HEAD /dir/after") +
                  site.count("HEAD /dir/y") + site.count("HEAD /ignored/after"),
              0);
}

TEST_P(LinkAddressTest, HrefsAreReadAsBrowsersReadThem) {
    LoopbackHttp site;
    LoopbackHttp other;
    const std::string s = site.url("");
    const std::string ext = other.url("");
    // Host and port without a scheme, because the hrefs below bring their own slashes in front of
    // it.
    const std::string other_host = "127.0.0.1:" + std::to_string(other.port());
    // "\" is "/" in the path and as the slashes before a host; controls at either end go.
    serve(site.server(), "/dir/p",
          "<a href='..\\a\\b'>1</a><a href='/\\" + other_host + "\\x'>2</a><a href='http:\\\\" +
              other_host + "/y?q\\'>3</a><a href='&#1;/e&#1;&#31;'>4</a>");
    for (const char* path : {"/a/b", "/e"}) text(site.server(), path);
    for (const char* path : {"/x", "/y"}) text(other.server(), path);
    site.start();
    other.start();

    run(s + "/dir/p");
    const Lines expected = {
        {"Сайт: " + s + "/dir/p", LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + s + "/dir/p", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"    ↗ [Внешняя] [200] " + ext + "/x", LogTag::external},
        {"    ↗ [Внешняя] [200] " + ext + "/y?q\\", LogTag::external},
        {"[2] " + s + "/a/b", LogTag::page},
        {"    ↷ Пропущено (не HTML)", LogTag::skip},
        {"[3] " + s + "/e", LogTag::page},
        {"    ↷ Пропущено (не HTML)", LogTag::skip},
    };
    EXPECT_EQ(events.lines(), expected);
    EXPECT_TRUE(results.broken().empty());
    EXPECT_EQ(results.internal().size(), 2u);
    // The query keeps its backslash, escaped on the wire.
    EXPECT_EQ(sorted(other.requests()), (std::vector<std::string>{"HEAD /x", "HEAD /y?q%5C"}));
    // The start page gets only a GET. Each linked page gets a HEAD for the link check and a GET
    // for the visit.
    EXPECT_EQ(sorted(site.requests()), (std::vector<std::string>{"GET /a/b", "GET /dir/p", "GET /e",
                                                                 "HEAD /a/b", "HEAD /e"}));
}

TEST_P(LinkAddressTest, EscapedAndRawSpellingsAreOnePageAndOneCheck) {
    LoopbackHttp site;
    LoopbackHttp other;
    const std::string s = site.url("");
    const std::string ext = other.url("");
    // The UTF-8 bytes of the two Cyrillic letters in "/са", percent-encoded. The next constant
    // differs only in the case of its hex digits.
    const std::string escaped = "/%D1%81%D0%B0";
    const std::string lower = "/%d1%81%d0%b0";
    // The same internal page, external link and missing page, each in three spellings.
    std::string links;
    // An empty prefix gives a link on the same site. The third spelling also carries a fragment,
    // which must not appear in any expected address.
    for (const std::string& prefix : {std::string(), ext, s + "/missing"}) {
        links += "<a href='" + prefix + escaped + "'>1</a><a href='" + prefix +
                 "/са'>2</a><a href='" + prefix + lower + "#x'>3</a>";
    }
    serve(site.server(), "/", links);
    // One handler with the raw path serves all the spellings, because httplib decodes the request
    // path before matching it.
    serve(site.server(), "/са", "<a href='/'>home</a>");
    text(other.server(), "/са");
    site.start();
    other.start();
    run(s + "/");
    const std::string root = s + "/";
    const std::string missing = s + "/missing" + escaped;
    // Nine anchors come down to one external line, one broken line and two further pages, all
    // logged in the first spelling met. The missing address is still taken as page 3, where its
    // 404 answer counts as not HTML.
    const Lines expected = {
        {"Сайт: " + root, LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + root, LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"    ↗ [Внешняя] [200] " + ext + escaped, LogTag::external},
        {"    ✗ [Внутренняя] [404] " + missing, LogTag::broken},
        {"[2] " + s + escaped, LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"[3] " + missing, LogTag::page},
        {"    ↷ Пропущено (не HTML)", LogTag::skip},
    };
    EXPECT_EQ(events.lines(), expected);
    EXPECT_EQ(results.pages_taken(), 3);
    // Each record shows the link as its page spells it; of a working internal link the first
    // is kept and the others counted.
    auto rec = [&](const std::string& page, const std::string& link, LinkKind type, int status,
                   const std::string& text = "") {
        return LinkRecord{root, page, link, type, status, "", text};
    };
    EXPECT_EQ(results.internal(),
              (std::vector<LinkRecord>{rec(root, s + escaped, INTERNAL_LINK, 200),
                                       rec(s + escaped, root, INTERNAL_LINK, 200)}));
    // Three spellings of the one page plus the link home; the broken links are not in this count.
    EXPECT_EQ(results.internal_count(), 4u);
    // One HEAD request yields three records, each with its own spelling and text.
    EXPECT_EQ(results.external(),
              (std::vector<LinkRecord>{rec(root, ext + escaped, EXTERNAL_LINK, 200, "1"),
                                       rec(root, ext + "/са", EXTERNAL_LINK, 200, "2"),
                                       rec(root, ext + lower, EXTERNAL_LINK, 200, "3")}));
    const std::string missing_s = s + "/missing";
    EXPECT_EQ(results.broken(),
              (std::vector<LinkRecord>{rec(root, missing, INTERNAL_LINK, 404, "1"),
                                       rec(root, missing_s + "/са", INTERNAL_LINK, 404, "2"),
                                       rec(root, missing_s + lower, INTERNAL_LINK, 404, "3")}));
    // "HEAD /" comes from the link home: the start page was already fetched, yet a link to it is
    // still checked.
    EXPECT_EQ(sorted(site.requests()),
              // The missing page: its check's HEAD, the GET confirming the 404, the page's GET.
              (std::vector<std::string>{"GET /", "GET " + escaped, "GET /missing" + escaped,
                                        "GET /missing" + escaped, "HEAD /", "HEAD " + escaped,
                                        "HEAD /missing" + escaped}));
    EXPECT_EQ(other.requests(), (std::vector<std::string>{"HEAD " + escaped}));
}

// A folder page is requested with its trailing "/", and its relative links resolve inside the
// folder, as on servers that do not answer the address without the "/".
TEST_P(LinkAddressTest, FolderAddressKeepsItsSlash) {
    LoopbackHttp site;
    const std::string s = site.url("");
    serve(site.server(), "/", "<a href='docs/'>docs</a>");
    // If the page's address lost its final "/", this link would resolve to /intro.html and be
    // reported broken.
    serve(site.server(), "/docs/", "<a href='intro.html'>intro</a>");
    serve(site.server(), "/docs/intro.html", "<a href='./'>up</a><a href='/docs/#top'>again</a>");
    // "/docs" and "/intro.html" are not served: the server answers 404.
    site.start();

    run(s + "/");
    EXPECT_EQ(events.lines(), (Lines{{"Сайт: " + s + "/", LogTag::header},
                                     {RULE, LogTag::skip},
                                     {"[1] " + s + "/", LogTag::page},
                                     {"    ✓ OK [200]", LogTag::ok},
                                     {"[2] " + s + "/docs/", LogTag::page},
                                     {"    ✓ OK [200]", LogTag::ok},
                                     {"[3] " + s + "/docs/intro.html", LogTag::page},
                                     {"    ✓ OK [200]", LogTag::ok}}));
    EXPECT_TRUE(results.broken().empty());
    // The four are docs/, intro.html, ./ and /docs/#top. Three of them name /docs/, which is still
    // checked and fetched once.
    EXPECT_EQ(results.internal_count(), 4u);
    EXPECT_EQ(sorted(site.requests()),
              (std::vector<std::string>{"GET /", "GET /docs/", "GET /docs/intro.html",
                                        "HEAD /docs/", "HEAD /docs/intro.html"}));
}

// A start address written with escapes is shown as written and is the same page as its links.
TEST_P(LinkAddressTest, StartAddressKeepsItsSpelling) {
    LoopbackHttp site;
    const std::string s = site.url("");
    // Both links lead back to the page itself, one raw and one escaped, so neither may add a
    // second page.
    serve(site.server(), "/са", "<a href='/са'>self</a><a href='/%D1%81%D0%B0'>again</a>");
    site.start();

    run(s + "/%D1%81%D0%B0");
    EXPECT_EQ(events.lines(), (Lines{{"Сайт: " + s + "/%D1%81%D0%B0", LogTag::header},
                                     {RULE, LogTag::skip},
                                     {"[1] " + s + "/%D1%81%D0%B0", LogTag::page},
                                     {"    ✓ OK [200]", LogTag::ok}}));
    // The two links share a single HEAD, and the page is not fetched again.
    EXPECT_EQ(sorted(site.requests()),
              (std::vector<std::string>{"GET /%D1%81%D0%B0", "HEAD /%D1%81%D0%B0"}));
}

INSTANTIATE_TEST_SUITE_P(InTurn, LinkAddressTest, ::testing::Values(1));
// The expected logs are the same as for one at a time, so checks running side by side must not
// change the order of the lines.
INSTANTIATE_TEST_SUITE_P(SeveralAtOnce, LinkAddressTest, ::testing::Values(2));

}  // namespace
}  // namespace tarvilon
