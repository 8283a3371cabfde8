// Whole crawls of small loopback sites: the exact log, the counters and the three lists.
#include <gtest/gtest.h>

#include <QString>
#include <QStringEncoder>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "log_rule.h"
#include "loopback_servers.h"
#include "record_printer.h"
#include "results/run_texts.h"
#include "test_settings.h"
#include "url/url_rules.h"
#include "walk/crawler.h"

namespace tarvilon {
namespace {

using testing::fast_settings;
using testing::LoopbackHttp;
using testing::RecordingEvents;
using Lines = std::vector<std::pair<std::string, LogTag>>;

const std::string& RULE = testing::LOG_RULE;

void html(httplib::Server& server, const std::string& path, const std::string& body,
          int status = 200, const std::string& type = "text/html; charset=utf-8") {
    server.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, type);
    });
}

struct Crawl {
    RunResults results;
    RecordingEvents events;
    std::atomic<Crawler*> crawler{nullptr};
    void run(const std::string& start, CrawlSettings settings = fast_settings()) {
        Crawler walk(results, events, settings);
        crawler = &walk;
        walk.crawl(start);
        crawler = nullptr;
    }
    // Any thread, while run() walks: the stop button.
    void stop() { crawler.load()->request_stop(); }
};

class CrawlTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::clear_proxy_environment(); }
};

TEST_F(CrawlTest, FixtureSiteEndToEnd) {
    LoopbackHttp site;
    LoopbackHttp other;
    const std::string ext = "http://127.0.0.1:" + std::to_string(other.port());
    html(site.server(), "/",
         "<p><A HREF='/a'>a</A> <a href=\"a#part\">again</a> <a href='mailto:x@y'>m</a>"
         "<a href='MAILTO:y@z'>M</a> <a href='  /b  '>b</a> <a href='#top'>t</a>"
         "<a href='javascript:void(0)'>j</a> <a>no href</a> <a href='/missing'>x</a>"
         "<a href='" +
             ext + "/ok'>e</a> <a href='" + ext +
             "/gone'>g</a>"
             "<a href='/doc.pdf'>pdf</a><img src='/img.png'>");
    html(site.server(), "/a", "<a href='/'>home</a><a href='missing'>x</a><a href='/b/'>b</a>");
    html(site.server(), "/b", "<a href='/c'>c</a>", 404);
    html(site.server(), "/c", "no links here");
    html(site.server(), "/missing", "Not found", 404, "text/plain");
    html(site.server(), "/doc.pdf", "%PDF-1.4", 200, "application/pdf");
    html(other.server(), "/ok", "fine");
    html(other.server(), "/gone", "gone", 404);
    site.start();
    other.start();

    Crawl crawl;
    crawl.run(site.url(""));
    const std::string s = site.url("");
    const std::string root = s + "/";
    const Lines expected = {
        {"Сайт: " + root, LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + root, LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"    ✗ [Внутренняя] [404] " + s + "/b", LogTag::broken},
        {"    ✗ [Внутренняя] [404] " + s + "/missing", LogTag::broken},
        {"    ↗ [Внешняя] [200] " + ext + "/ok", LogTag::external},
        {"    ✗ [Внешняя] [404] " + ext + "/gone", LogTag::broken},
        {"[2] " + s + "/a", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        // "/b/" is not "/b": the server has no such page.
        {"    ✗ [Внутренняя] [404] " + s + "/b/", LogTag::broken},
        {"[3] " + s + "/b", LogTag::page},
        {"    ✗ БИТАЯ СТРАНИЦА [404]", LogTag::broken},
        {"[4] " + s + "/missing", LogTag::page},
        {"    ↷ Пропущено (не HTML)", LogTag::skip},
        {"[5] " + s + "/doc.pdf", LogTag::page},
        {"    ↷ Пропущено (не HTML)", LogTag::skip},
        {"[6] " + s + "/b/", LogTag::page},
        {"    ↷ Пропущено (не HTML)", LogTag::skip},
        {"[7] " + s + "/c", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"    Ссылок на странице не найдено", LogTag::skip},
    };
    EXPECT_EQ(crawl.events.lines(), expected);

    using C = Counter;
    const std::vector<Counter> counters = {C::pages, C::broken, C::broken, C::external, C::broken,
                                           C::pages, C::broken, C::broken, C::pages,    C::broken,
                                           C::pages, C::pages,  C::pages,  C::pages};
    EXPECT_EQ(crawl.events.counters(), counters);
    EXPECT_EQ(crawl.results.pages_taken(), 7);

    // Each link's record with the text its anchor shows; a broken page's own has none.
    auto rec = [&](const std::string& page, const std::string& link, LinkKind type,
                   std::optional<int> status, const std::string& text = "") {
        return LinkRecord{root, page, link, type, status, "", text};
    };
    const LinkKind in = LinkKind::internal;
    const LinkKind out = LinkKind::external;
    EXPECT_EQ(
        crawl.results.broken(),
        (std::vector<LinkRecord>{
            rec(root, s + "/b", in, 404, "b"), rec(root, s + "/missing", in, 404, "x"),
            rec(root, ext + "/gone", out, 404, "g"), rec(s + "/a", s + "/missing", in, 404, "x"),
            rec(s + "/a", s + "/b/", in, 404, "b"), rec(s + "/b", s + "/b", in, 404)}));
    EXPECT_EQ(crawl.results.external(),
              (std::vector<LinkRecord>{rec(root, ext + "/ok", out, 200, "e")}));
    EXPECT_EQ(
        crawl.results.internal(),
        (std::vector<LinkRecord>{rec(root, s + "/a", in, 200), rec(root, s + "/doc.pdf", in, 200),
                                 rec(s + "/a", root, in, 200), rec(s + "/b", s + "/c", in, 200)}));
    EXPECT_EQ(crawl.results.internal_count(), 5u);  // /a twice on the start page

    // One check per distinct address, one GET per page.
    EXPECT_EQ(site.count("HEAD /missing"), 1);
    EXPECT_EQ(site.count("HEAD /b"), 1);
    EXPECT_EQ(site.count("HEAD /b/"), 1);
    EXPECT_EQ(site.count("GET /b"), 2);  // the check confirming the HEAD's 404, the page
    EXPECT_EQ(site.count("GET /"), 1);
    EXPECT_EQ(site.count("HEAD /img.png"), 0);
}

// Every page carries the same menu. The log, the counters and the broken and external lists
// have a line or record per occurrence; the working internal list keeps the first record of
// each address, which is all the report reads of it, and counts the rest. Both walks.
TEST_F(CrawlTest, MenuOnEveryPageIsShownPerOccurrenceAndKeptOncePerAddress) {
    for (int parallel_hosts : {1, 3}) {
        LoopbackHttp site;
        LoopbackHttp other;
        const std::string ext = "http://127.0.0.1:" + std::to_string(other.port());
        const std::string menu =
            "<a href='/p1'>1</a><a href='/p2'>2</a><a href='/about'>a</a>"
            "<a href='/gone'>g</a><a href='" +
            ext + "/ok'>e</a><a href='/'>home</a><a href='/p1#top'>1</a>";
        for (const char* page : {"/", "/p1", "/p2"}) html(site.server(), page, menu);
        html(site.server(), "/about", "about", 200, "text/plain");
        html(site.server(), "/gone", "gone", 404, "text/plain");
        html(other.server(), "/ok", "fine");
        site.start();
        other.start();
        const std::string s = site.url("");
        const std::string root = s + "/";

        const Lines expected_lines = {
            {"Сайт: " + root, LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + root, LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"    ✗ [Внутренняя] [404] " + s + "/gone", LogTag::broken},
            {"    ↗ [Внешняя] [200] " + ext + "/ok", LogTag::external},
            {"[2] " + s + "/p1", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"[3] " + s + "/p2", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"[4] " + s + "/about", LogTag::page},
            {"    ↷ Пропущено (не HTML)", LogTag::skip},
            {"[5] " + s + "/gone", LogTag::page},
            {"    ↷ Пропущено (не HTML)", LogTag::skip},
        };
        using C = Counter;
        const std::vector<Counter> expected_counters = {
            C::pages, C::broken, C::external, C::pages, C::broken, C::external,
            C::pages, C::broken, C::external, C::pages, C::pages};
        const LinkKind in = LinkKind::internal;
        const LinkKind out = LinkKind::external;
        std::vector<LinkRecord> expected_broken, expected_external;
        for (const std::string& page : {root, s + "/p1", s + "/p2"}) {
            expected_broken.push_back({root, page, s + "/gone", in, 404, "", "g"});
            expected_external.push_back({root, page, ext + "/ok", out, 200, "", "e"});
        }
        const std::vector<LinkRecord> expected_internal = {{root, root, s + "/p1", in, 200, ""},
                                                           {root, root, s + "/p2", in, 200, ""},
                                                           {root, root, s + "/about", in, 200, ""},
                                                           {root, root, root, in, 200, ""}};

        {
            Crawl crawl;
            CrawlSettings settings = fast_settings();
            settings.parallel_hosts = parallel_hosts;
            crawl.run(site.url(""), settings);
            EXPECT_EQ(crawl.events.lines(), expected_lines) << parallel_hosts;
            EXPECT_EQ(crawl.events.counters(), expected_counters) << parallel_hosts;
            EXPECT_EQ(crawl.results.pages_taken(), 5) << parallel_hosts;
            EXPECT_EQ(crawl.results.broken(), expected_broken) << parallel_hosts;
            EXPECT_EQ(crawl.results.external(), expected_external) << parallel_hosts;
            EXPECT_EQ(crawl.results.internal(), expected_internal) << parallel_hosts;
            // Five working internal occurrences (/p1 twice) on each of the three menu pages.
            EXPECT_EQ(crawl.results.internal_count(), 15u) << parallel_hosts;
            for (const char* check :
                 {"HEAD /p1", "HEAD /p2", "HEAD /about", "HEAD /gone", "HEAD /"})
                EXPECT_EQ(site.count(check), 1) << check << " " << parallel_hosts;
            for (const char* page : {"GET /", "GET /p1", "GET /p2", "GET /about"})
                EXPECT_EQ(site.count(page), 1) << page << " " << parallel_hosts;
            // The page, and the GET confirming its check's 404.
            EXPECT_EQ(site.count("GET /gone"), 2) << parallel_hosts;
        }
    }
}

// A check refused by bot protection is no plain breakage: its log line and its records say so,
// in both walks.
TEST_F(CrawlTest, BotProtectionIsNamedInTheLogAndTheRecords) {
    for (int parallel_hosts : {1, 3}) {
        LoopbackHttp site;
        html(site.server(), "/",
             "<a href='/guarded'>g</a><a href='/missing'>m</a>"
             "<a href='/guarded'>again</a>");
        site.server().Get("/guarded", [](const auto&, httplib::Response& res) {
            res.status = 403;
            res.set_header("cf-mitigated", "challenge");
        });
        html(site.server(), "/missing", "Not found", 404, "text/plain");
        site.start();
        Crawl crawl;
        CrawlSettings settings = fast_settings();
        settings.parallel_hosts = parallel_hosts;
        crawl.run(site.url("/"), settings);
        const std::string s = site.url("");
        const std::string blocked =
            "Сайт блокирует автоматические проверки: откройте ссылку в браузере";
        const Lines expected = {
            {"Сайт: " + s + "/", LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + s + "/", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"    ✗ [Внутренняя] [403] " + s + "/guarded — " + blocked, LogTag::broken},
            {"    ✗ [Внутренняя] [404] " + s + "/missing", LogTag::broken},
            {"[2] " + s + "/guarded", LogTag::page},
            // As a page too, whatever its type: the block's answer is no page of the site.
            {"    ✗ БИТАЯ СТРАНИЦА [403] — " + blocked, LogTag::broken},
            {"[3] " + s + "/missing", LogTag::page},
            {"    ↷ Пропущено (не HTML)", LogTag::skip},
        };
        EXPECT_EQ(crawl.events.lines(), expected) << parallel_hosts;
        const std::string root = s + "/";
        EXPECT_EQ(crawl.results.broken(),
                  (std::vector<LinkRecord>{
                      {root, root, s + "/guarded", LinkKind::internal, 403, blocked, "g"},
                      {root, root, s + "/missing", LinkKind::internal, 404, "", "m"},
                      {root, root, s + "/guarded", LinkKind::internal, 403, blocked, "again"},
                      {root, s + "/guarded", s + "/guarded", LinkKind::internal, 403, blocked}}))
            << parallel_hosts;
    }
}

// A link behind a login keeps its status and says why, as a bot wall does, and so does its
// page, whose login form is not the site's page; a link whose HEAD goes unanswered gets the
// verdict of its GET, which its page fetch then agrees with.
TEST_F(CrawlTest, LoginAndUnansweredHeadAreToldAsTheBrowserSeesThem) {
    // Declared before the server, whose handler threads wait on them until it has stopped.
    std::mutex lock;
    std::condition_variable released;
    bool done = false;
    LoopbackHttp site;
    html(site.server(), "/", "<a href='/staff'>s</a><a href='/proxied'>p</a>");
    site.server().Get("/staff", [](const auto&, httplib::Response& res) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"staff\"");
        res.set_content("login", "text/plain");
    });
    site.server().Get("/proxied", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "HEAD") {
            std::unique_lock guard(lock);
            released.wait_for(guard, std::chrono::seconds(10), [&] { return done; });
            return;
        }
        res.set_content("<a href='/staff'>s</a>", "text/html");
    });
    site.start();
    Crawl crawl;
    CrawlSettings settings = fast_settings();
    settings.head_timeout_seconds = 0.3;
    crawl.run(site.url("/"), settings);
    {
        std::lock_guard guard(lock);
        done = true;
    }
    released.notify_all();
    const std::string s = site.url("");
    const std::string root = s + "/";
    const std::string login = "Требуется вход: ссылка доступна после авторизации";
    const Lines expected = {
        {"Сайт: " + root, LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + root, LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"    ✗ [Внутренняя] [401] " + s + "/staff — " + login, LogTag::broken},
        {"[2] " + s + "/staff", LogTag::page},
        {"    ✗ БИТАЯ СТРАНИЦА [401] — " + login, LogTag::broken},
        {"[3] " + s + "/proxied", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
    };
    EXPECT_EQ(crawl.events.lines(), expected);
    EXPECT_EQ(crawl.results.broken(),
              (std::vector<LinkRecord>{
                  {root, root, s + "/staff", LinkKind::internal, 401, login, "s"},
                  {root, s + "/staff", s + "/staff", LinkKind::internal, 401, login},
                  {root, s + "/proxied", s + "/staff", LinkKind::internal, 401, login, "s"}}));
    EXPECT_EQ(crawl.results.internal(),
              (std::vector<LinkRecord>{{root, root, s + "/proxied", LinkKind::internal, 200, ""}}));
    EXPECT_EQ(site.count("HEAD /proxied"), 1);
    EXPECT_EQ(site.count("GET /proxied"), 2);  // the check's GET, then the page
}

TEST_F(CrawlTest, PageCapStillChecksTheLastPagesLinks) {
    LoopbackHttp site;
    html(site.server(), "/", "<a href='/p1'>1</a>");
    html(site.server(), "/p1", "<a href='/p2'>2</a><a href='/p3'>3</a>");
    html(site.server(), "/p2", "<a href='/p4'>4</a>");
    site.start();
    Crawl crawl;
    CrawlSettings settings = fast_settings();
    settings.max_pages = 2;
    crawl.run(site.url("/"), settings);
    EXPECT_EQ(crawl.results.pages_taken(), 2);
    ASSERT_EQ(crawl.results.internal_count(), 2u);
    ASSERT_EQ(crawl.results.broken_count(), 1u);  // /p3 does not exist
    EXPECT_EQ(crawl.results.broken().back().link, site.url("/p3"));
    EXPECT_EQ(site.count("GET /p2"), 0);
    EXPECT_EQ(site.count("HEAD /p3"), 1);
}

// The limit is said after the last page's links, and only when it left pages unvisited.
TEST_F(CrawlTest, PageLimitThatLeavesPagesIsSaid) {
    LoopbackHttp site;
    html(site.server(), "/", "<a href='/p1'>1</a>");
    html(site.server(), "/p1", "<a href='/p2'>2</a><a href='/p3'>3</a>");
    html(site.server(), "/p2", "<a href='/p4'>4</a>");
    site.start();
    const std::string s = site.url("");
    struct Case {
        int max_pages;
        std::pair<std::string, LogTag> last_line;
    };
    const std::vector<Case> cases = {
        {2, {"Достигнут предел: 2 страницы; остальные страницы не проверены", LogTag::warn}},
        {4, {"Достигнут предел: 4 страницы; остальные страницы не проверены", LogTag::warn}},
        // Five pages is all the site has: the queue ran empty at the limit.
        {5, {"    ↷ Пропущено (не HTML)", LogTag::skip}},
        {6, {"    ↷ Пропущено (не HTML)", LogTag::skip}},
    };
    for (const int parallel_hosts : {1, 3}) {
        for (const Case& c : cases) {
            Crawl crawl;
            CrawlSettings settings = fast_settings();
            settings.max_pages = c.max_pages;
            settings.parallel_hosts = parallel_hosts;
            crawl.run(site.url("/"), settings);
            const Lines lines = crawl.events.lines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), c.last_line) << c.max_pages << " " << parallel_hosts;
            EXPECT_EQ(crawl.results.pages_taken(), std::min(c.max_pages, 5)) << c.max_pages;
            if (c.max_pages == 2) {
                // After the last page's own lines: its broken link /p3.
                ASSERT_GE(lines.size(), 2u);
                EXPECT_EQ(lines[lines.size() - 2].first, "    ✗ [Внутренняя] [404] " + s + "/p3");
            }
        }
    }
}

// An HTML page that gives no link to check says so under its outcome, unless the page is broken
// (an error page); a page that is not HTML or could not be read is not looked into either.
TEST_F(CrawlTest, PageWithoutLinksSaysSo) {
    LoopbackHttp site;
    html(site.server(), "/",
         "<a href='/empty'>e</a><a href='/skipped'>s</a><a href='/gone'>g</a>"
         "<a href='/doc.pdf'>d</a>");
    html(site.server(), "/empty", "<p>no anchors at all</p>");
    html(site.server(), "/skipped",
         "<a href='#top'>t</a><a href='mailto:a@b'>m</a><a href='javascript:void(0)'>j</a>"
         "<a href='ftp://h/x'>f</a><a>none</a>");
    html(site.server(), "/gone", "<p>gone</p>", 404);
    html(site.server(), "/doc.pdf", "%PDF-1.4", 200, "application/pdf");
    site.start();
    const std::string s = site.url("");
    const std::pair<std::string, LogTag> none{"    Ссылок на странице не найдено", LogTag::skip};
    const Lines expected = {
        {"Сайт: " + s + "/", LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + s + "/", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"    ✗ [Внутренняя] [404] " + s + "/gone", LogTag::broken},
        {"[2] " + s + "/empty", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        none,
        {"[3] " + s + "/skipped", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        none,
        {"[4] " + s + "/gone", LogTag::page},
        {"    ✗ БИТАЯ СТРАНИЦА [404]", LogTag::broken},
        {"[5] " + s + "/doc.pdf", LogTag::page},
        {"    ↷ Пропущено (не HTML)", LogTag::skip},
    };
    for (const int parallel_hosts : {1, 3}) {
        Crawl crawl;
        CrawlSettings settings = fast_settings();
        settings.parallel_hosts = parallel_hosts;
        crawl.run(site.url("/"), settings);
        EXPECT_EQ(crawl.events.lines(), expected) << parallel_hosts;
        EXPECT_EQ(crawl.results.links_checked(), 4u) << parallel_hosts;
    }
}

// The progress sent as each page is taken: the page's number, the distinct links checked
// before it and the pages still queued. One check at a time, so that the counts are fixed.
TEST_F(CrawlTest, ProgressIsSentAsEachPageIsTaken) {
    LoopbackHttp site;
    LoopbackHttp other;
    html(site.server(), "/",
         "<a href='/a'>a</a><a href='/b'>b</a><a href='" + other.url("/ok") + "'>e</a>");
    html(site.server(), "/a", "<a href='/b'>b</a><a href='/c'>c</a><a href='/a'>self</a>");
    html(site.server(), "/b", "<p>none</p>");
    html(site.server(), "/c", "<a href='/a'>a</a>");
    html(other.server(), "/ok", "fine");
    site.start();
    other.start();
    Crawl crawl;
    CrawlSettings settings = fast_settings();
    settings.parallel_hosts = 1;
    crawl.run(site.url("/"), settings);
    const Lines lines = crawl.events.lines();
    const auto sent = crawl.events.progress_sent();
    std::vector<CrawlProgress> at_pages;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const std::size_t after = sent[i].first;
        const bool first_after_page_line = after > 0 && lines[after - 1].second == LogTag::page &&
                                           (i == 0 || sent[i - 1].first != after);
        if (first_after_page_line) at_pages.push_back(sent[i].second);
    }
    EXPECT_EQ(at_pages, (std::vector<CrawlProgress>{
                            {1, MAX_PAGES_PER_SITE, 0, 0},
                            {2, MAX_PAGES_PER_SITE, 3, 1},  // /a, /b and /ok checked; /b queued
                            {3, MAX_PAGES_PER_SITE, 4, 1},  // and /c, which is queued
                            {4, MAX_PAGES_PER_SITE, 4, 0},
                        }));
    EXPECT_EQ(crawl.results.links_checked(), 4u);
}

// A page with many links sends its progress in between as well, changed and at most every
// PROGRESS_INTERVAL: it counts the links checked and, as each is a page here, the queue (one
// check at a time, so that each link is queued as its check begins).
TEST_F(CrawlTest, ProgressDuringAPageIsSentAtMostEveryInterval) {
    LoopbackHttp site;
    std::string menu;
    for (int i = 1; i <= 24; ++i) menu += "<a href='/l" + std::to_string(i) + "'>l</a>";
    html(site.server(), "/", menu);
    site.server().Get(R"(/l\d+)", [](const auto&, httplib::Response& res) {
        res.set_content("not a page", "text/plain");
    });
    site.start();
    Crawl crawl;
    crawl.events.on_line = [&](const std::string& line) {
        if (line.starts_with("[2] ")) crawl.stop();
    };
    const auto begun = std::chrono::steady_clock::now();
    CrawlSettings settings = fast_settings(2, 0.05);  // 24 checks: 1.2 s or more
    settings.parallel_hosts = 1;
    crawl.run(site.url("/"), settings);
    const auto took = std::chrono::steady_clock::now() - begun;
    std::vector<CrawlProgress> during;
    for (const auto& [after, progress] : crawl.events.progress_sent()) {
        if (progress.page == 1 && after > 3) during.push_back(progress);
    }
    ASSERT_GE(during.size(), 2u);
    EXPECT_LE(during.size(), static_cast<std::size_t>(took / PROGRESS_INTERVAL) + 1);
    for (std::size_t i = 0; i < during.size(); ++i) {
        // The link whose check is under way may be queued already.
        EXPECT_GE(during[i].queued, during[i].links_checked) << i;
        EXPECT_LE(during[i].queued, during[i].links_checked + 1) << i;
        // Only a change is sent; on a slow machine the first may come before any check ended.
        if (i > 0) {
            EXPECT_NE(during[i], during[i - 1]) << i;
            EXPECT_GE(during[i].links_checked, during[i - 1].links_checked) << i;
        }
    }
    EXPECT_GT(during.back().links_checked, 0u);
}

// A request without an answer is named in the progress, with when it went out, while it is
// under way: the progress line names it once it has waited LONG_WAIT. A silent start page, and
// a silent link of a page, one request at a time and several.
TEST_F(CrawlTest, ProgressNamesTheRequestWaitedFor) {
    testing::RawServer silent(testing::RawServer::Mode::silent);
    LoopbackHttp site;
    const std::string hanging = silent.url("/hangs");
    html(site.server(), "/", "<a href='" + hanging + "'>x</a><a href='/next'>n</a>");
    html(site.server(), "/next", "<p>end</p>");
    site.start();
    struct Case {
        std::string start;
        std::string waited;
        int parallel_hosts;
    };
    const std::vector<Case> cases = {
        {silent.url("/"), silent.url("/"), 1},
        {site.url("/"), hanging, 1},
        {site.url("/"), hanging, 3},
    };
    for (const Case& c : cases) {
        const std::string name = c.start + " " + std::to_string(c.parallel_hosts);
        Crawl crawl;
        CrawlSettings settings = fast_settings(2.5);
        settings.parallel_hosts = c.parallel_hosts;
        crawl.run(c.start, settings);
        const Lines lines = crawl.events.lines();
        const auto sent = crawl.events.progress_sent();
        const auto named = std::find_if(sent.begin(), sent.end(), [&](const auto& progress) {
            return progress.second.waiting_for == c.waited;
        });
        ASSERT_NE(named, sent.end()) << name;
        const CrawlProgress& progress = named->second;
        const auto since = progress.waiting_since;
        EXPECT_TRUE(progress_text(progress, {}, since + LONG_WAIT - std::chrono::milliseconds(1))
                        .address.empty())
            << name;
        EXPECT_EQ(progress_text(progress, {}, since + LONG_WAIT).address, c.waited) << name;
        // Named while it waited: before the lines its end brings, and not once it ended.
        if (c.start == c.waited) continue;
        const auto next_page = std::find(lines.begin(), lines.end(),
                                         std::pair{"[2] " + site.url("/next"), LogTag::page});
        ASSERT_NE(next_page, lines.end()) << name;
        const auto next_page_line = static_cast<std::size_t>(next_page - lines.begin());
        EXPECT_LE(named->first, next_page_line) << name;
        for (const auto& [after, later] : sent) {
            if (after > next_page_line) {
                EXPECT_NE(later.waiting_for, c.waited) << name;
            }
        }
    }
}

TEST_F(CrawlTest, StopIsSeenBetweenLinksAndBeforePages) {
    LoopbackHttp site;
    html(site.server(), "/", "<a href='/x'>x</a><a href='/y'>y</a><a href='/z'>z</a>");
    html(site.server(), "/x", "gone", 404);
    site.start();

    struct Case {
        const char* name;
        std::string stop_on_line;
        std::size_t records;
        int pages;
    };
    const std::vector<Case> cases = {
        // Stop pressed while /x was being checked: its record is kept, nothing after it.
        {"during a check", "    ✗ [Внутренняя] [404] " + site.url("/x"), 1, 1},
        // Stop pressed during the page fetch: the page's anchors are not processed.
        {"during a fetch", "[1] " + site.url("/"), 0, 1},
    };
    for (const Case& c : cases) {
        Crawl crawl;
        crawl.events.on_line = [&](const std::string& line) {
            if (line == c.stop_on_line) crawl.stop();
        };
        crawl.run(site.url("/"));
        EXPECT_EQ(crawl.results.broken_count() + crawl.results.internal_count(), c.records)
            << c.name;
        EXPECT_EQ(crawl.results.pages_taken(), c.pages) << c.name;
        EXPECT_EQ(site.count("HEAD /y"), 0) << c.name;
    }
}

// A media type's letter case does not count, as for browsers; a type that is not HTML skips
// the page whatever its status.
TEST_F(CrawlTest, ContentTypeDecidesHtmlInAnyLetterCase) {
    LoopbackHttp site;
    html(site.server(), "/", "<a href='/upper'>u</a><a href='/pdf404'>p</a>");
    html(site.server(), "/upper", "<a href='/never'>n</a>", 200, "Text/HTML");
    html(site.server(), "/pdf404", "%PDF", 404, "application/pdf");
    site.start();
    Crawl crawl;
    crawl.run(site.url("/"));
    const Lines lines = crawl.events.lines();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[5].first, "[2] " + site.url("/upper"));
    EXPECT_EQ(lines[6], (std::pair<std::string, LogTag>{"    ✓ OK [200]", LogTag::ok}));
    EXPECT_EQ(site.count("HEAD /never"), 1);
    // The 404 PDF is a broken link, but as a page it is only skipped: no broken-page record.
    EXPECT_EQ(crawl.results.broken_count(), 2u);
}

// `utf8` in `encoding`, by the decoders' own library; the requests the test expects are
// written out by hand.
std::string encoded(const char* encoding, std::string_view utf8) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    const QByteArray bytes =
        encoder.encode(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    EXPECT_FALSE(encoder.hasError()) << encoding;
    return bytes.toStdString();
}

// Each page holds the same three links in the encoding it is served in: a page that exists, a
// broken one and a query with a character no Cyrillic encoding holds. The page is read as a
// browser reads it, so the first two are requested as UTF-8 whatever the page's encoding, and the
// query in the page's encoding.
TEST_F(CrawlTest, PageIsReadInTheEncodingABrowserFinds) {
    const std::string links =
        "<p><a href='/новости.html'>Новости</a> <a href='/нет.html'>Нет</a> "
        "<a href='/поиск?q=кот&amp;s=&#252;'>Поиск</a></p>";
    const std::string html_page = "<html><head><title>Сайт</title></head><body>" + links;
    const std::string koi8_meta = "<meta charset=\"koi8-r\">" + encoded("KOI8-R", html_page);
    static const std::string UTF8_QUERY = "q=%D0%BA%D0%BE%D1%82&s=%C3%BC";
    const std::string& utf8_query = UTF8_QUERY;
    // "ü" is in none of the Cyrillic encodings: its "&#252;", escaped.
    const std::string cp1251_query = "q=%EA%EE%F2&s=%26%23252%3B";
    const std::string koi8_query = "q=%CB%CF%D4&s=%26%23252%3B";
    const std::string ibm866_query = "q=%AA%AE%E2&s=%26%23252%3B";
    struct Case {
        const char* name;
        std::string body;
        std::string content_type;
        std::string query;  // as requested
        // As shown: a UTF-8 query as its text, one in another encoding as its escapes.
        std::string shown_query() const { return query == UTF8_QUERY ? "q=кот&s=ü" : query; }
    };
    const std::vector<Case> cases = {
        {"windows-1251 without any charset", encoded("windows-1251", html_page), "text/html",
         cp1251_query},
        {"IBM866 without any charset", encoded("IBM866", html_page), "text/html", ibm866_query},
        {"KOI8-R by <meta charset>", koi8_meta, "text/html", koi8_query},
        {"KOI8-R by http-equiv",
         "<meta http-equiv='Content-Type' content='text/html; charset=koi8-r'>" +
             encoded("KOI8-R", html_page),
         "text/html", koi8_query},
        {"UTF-16LE with a byte order mark", "\xFF\xFE" + encoded("UTF-16LE", html_page),
         "text/html", utf8_query},
        {"UTF-8 without any charset", html_page, "text/html", utf8_query},
        {"Content-Type charset over meta",
         "<meta charset=\"koi8-r\">" + encoded("windows-1251", html_page),
         "text/html; charset=windows-1251", cp1251_query},
        {"UTF-8 byte order mark over Content-Type", "\xEF\xBB\xBF" + html_page,
         "text/html; charset=windows-1251", utf8_query},
        {"UTF-16BE byte order mark over Content-Type", "\xFE\xFF" + encoded("UTF-16BE", html_page),
         "text/html; charset=utf-8", utf8_query},
        {"unknown labels skipped", "<meta charset=\"x-no-such\">" + koi8_meta,
         "text/html; charset=no-such-charset", koi8_query},
    };
    const std::string news = "/%D0%BD%D0%BE%D0%B2%D0%BE%D1%81%D1%82%D0%B8.html";
    const std::string none = "/%D0%BD%D0%B5%D1%82.html";
    const std::string search = "/%D0%BF%D0%BE%D0%B8%D1%81%D0%BA";
    // The walk in turn, and the parallel walk, which reads each page as soon as it arrives.
    for (const int parallel_hosts : {1, 4}) {
        for (const Case& c : cases) {
            const std::string name = c.name + std::string(parallel_hosts > 1 ? " (parallel)" : "");
            LoopbackHttp site;
            html(site.server(), "/", c.body, 200, c.content_type);
            html(site.server(), "/новости.html", "ok", 200, "text/plain");
            html(site.server(), "/поиск", "ok", 200, "text/plain");
            site.start();

            Crawl crawl;
            CrawlSettings settings = fast_settings();
            settings.parallel_hosts = parallel_hosts;
            crawl.run(site.url("/"), settings);
            const std::string s = site.url("");
            const std::string shown_search = s + "/поиск?" + c.shown_query();
            const Lines expected = {
                {"Сайт: " + s + "/", LogTag::header},
                {RULE, LogTag::skip},
                {"[1] " + s + "/", LogTag::page},
                {"    ✓ OK [200]", LogTag::ok},
                {"    ✗ [Внутренняя] [404] " + s + "/нет.html", LogTag::broken},
                {"[2] " + s + "/новости.html", LogTag::page},
                {"    ↷ Пропущено (не HTML)", LogTag::skip},
                {"[3] " + s + "/нет.html", LogTag::page},
                {"    ↷ Пропущено (не HTML)", LogTag::skip},
                {"[4] " + shown_search, LogTag::page},
                {"    ↷ Пропущено (не HTML)", LogTag::skip},
            };
            EXPECT_EQ(crawl.events.lines(), expected) << name;
            std::vector<std::string> requests = {
                "GET /",
                "HEAD " + news,
                "HEAD " + none,
                "GET " + none,  // its 404 confirmed
                "HEAD " + search + "?" + c.query,
                "GET " + news,
                "GET " + none,
                "GET " + search + "?" + c.query,
            };
            std::vector<std::string> made = site.requests();
            if (parallel_hosts > 1) {
                // Pages are fetched while checks are still out: the same requests, in another
                // order.
                std::sort(made.begin(), made.end());
                std::sort(requests.begin(), requests.end());
            }
            EXPECT_EQ(made, requests) << name;
            ASSERT_EQ(crawl.results.broken().size(), 1u) << name;
            EXPECT_EQ(crawl.results.broken()[0].link, s + "/нет.html") << name;
        }
    }
}

// The host the start address leads to is the site: relative links resolve there and its
// absolute links are internal (the whole log: page_fetch_walk_test.cpp).
TEST_F(CrawlTest, StartRedirectingToAnotherHostMakesThatHostTheSite) {
    LoopbackHttp site;
    LoopbackHttp www;
    site.server().Get("/", [&](const auto&, httplib::Response& res) {
        res.status = 301;
        res.set_header("Location", www.url("/"));
    });
    html(site.server(), "/rel", "ok");
    html(www.server(), "/", "<a href='rel'>r</a><a href='" + www.url("/abs") + "'>a</a>");
    html(www.server(), "/abs", "ok");
    site.start();
    www.start();
    html(www.server(), "/rel", "ok");
    Crawl crawl;
    crawl.run(site.url("/"));
    ASSERT_EQ(crawl.results.internal().size(), 2u);
    EXPECT_EQ(crawl.results.internal()[0].link, www.url("/rel"));
    EXPECT_EQ(crawl.results.internal()[1].link, www.url("/abs"));
    EXPECT_TRUE(crawl.results.external().empty());
    EXPECT_EQ(www.count("GET /abs"), 1);  // a page of the site now
    EXPECT_EQ(site.count("HEAD /rel"), 0);
    EXPECT_EQ(crawl.results.pages_taken(), 3);
}

TEST_F(CrawlTest, PasswordIsMaskedWhereShownButUsedForRequests) {
    LoopbackHttp site;
    std::vector<std::string> auth;
    std::mutex lock;
    site.server().Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(lock);
        auth.push_back(req.get_header_value("Authorization"));
        res.status = req.path == "/" ? 200 : 404;
        res.set_content("<a href='/x'>x</a>", "text/html");
    });
    site.start();
    const std::string host = "127.0.0.1:" + std::to_string(site.port());
    Crawl crawl;
    crawl.run("http://me:secret@" + host + "/");
    const Lines lines = crawl.events.lines();
    const std::string shown = display_form("http://me:secret@" + host);
    EXPECT_TRUE(shown.starts_with("http://me:***~")) << shown;
    EXPECT_EQ(lines[0].first, "Сайт: " + shown + "/");
    for (const auto& [text, tag] : lines) EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    ASSERT_EQ(crawl.results.broken_count(), 3u);  // the link, its page, the link on that page
    for (const LinkRecord& r : crawl.results.broken()) {
        EXPECT_EQ(r.site, shown + "/");
        EXPECT_EQ(r.link, shown + "/x");
        EXPECT_EQ(r.kind, LinkKind::internal);  // the host part with its password still matches
    }
    for (const std::string& a : auth) EXPECT_EQ(a, "Basic bWU6c2VjcmV0");
}

TEST_F(CrawlTest, FailedPageFetchIsALineAndTheWalkGoesOn) {
    LoopbackHttp site;
    html(site.server(), "/", "<a href='/big'>b</a><a href='/next'>n</a>");
    site.server().Get("/big", [](const auto&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'z');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    html(site.server(), "/next", "ok");
    site.start();
    Crawl crawl;
    CrawlSettings settings = fast_settings();
    settings.max_body_bytes = 1 << 20;
    crawl.run(site.url("/"), settings);
    const Lines lines = crawl.events.lines();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[4].first, "[2] " + site.url("/big"));
    // A body without end passes the size bound: the page is not read, and not broken either.
    EXPECT_TRUE(lines[5].first.starts_with("    ⚠ Страница не прочитана: ")) << lines[5].first;
    EXPECT_GT(lines[5].first.size(), std::string("    ⚠ Страница не прочитана: ").size());
    EXPECT_EQ(lines[5].second, LogTag::warn);
    EXPECT_EQ(lines[6].first, "[3] " + site.url("/next"));
    EXPECT_EQ(crawl.results.pages_taken(), 3);
}

TEST_F(CrawlTest, UnparseableStartAddressEndsBeforeTheFirstPage) {
    Crawl crawl;
    crawl.results.set_pages_taken(7);  // from an earlier run
    crawl.run("https://[oops/");
    EXPECT_EQ(crawl.results.pages_taken(), 0);
    EXPECT_TRUE(crawl.events.lines().empty());
}

// A host in another letter case is the same host, as for browsers; another host is another
// site whatever the port.
TEST_F(CrawlTest, HostPartCountsPortButNotCase) {
    LoopbackHttp site;
    const std::string port = std::to_string(site.port());
    const std::string start = "http://localhost:" + port + "/";
    html(site.server(), "/",
         "<a href='http://LOCALHOST:" + port + "/u'>u</a><a href='http://127.0.0.1:" + port +
             "/same'>s</a><a href='/moved'>m</a>");
    html(site.server(), "/u", "ok");
    html(site.server(), "/v", "ok");
    site.server().Get("/moved", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 301;
        res.set_header("Location", "http://LocalHost:" + port + "/v");
    });
    site.start();
    Crawl crawl;
    CrawlSettings settings = fast_settings();
    settings.timeout_seconds = 0.5;
    crawl.run(start, settings);
    std::vector<std::string> types;
    for (const auto& r : crawl.results.broken())
        types.push_back(r.link + " " + std::string(kind_text(r.kind)));
    for (const auto& r : crawl.results.external())
        types.push_back(r.link + " " + std::string(kind_text(r.kind)));
    for (const auto& r : crawl.results.internal())
        types.push_back(r.link + " " + std::string(kind_text(r.kind)));
    EXPECT_EQ(types,
              (std::vector<std::string>{site.url("/same") + " Внешняя", start + "u Внутренняя",
                                        start + "moved Внутренняя"}));
    // A redirect to the host in other letters stays on the site.
    EXPECT_EQ(crawl.results.pages_taken(), 3);
    EXPECT_EQ(site.count("GET /u"), 1);
    EXPECT_EQ(site.count("GET /v"), 1);
    const Lines lines = crawl.events.lines();
    const auto moved =
        std::find(lines.begin(), lines.end(),
                  std::pair<std::string, LogTag>{"[3] " + start + "moved", LogTag::page});
    ASSERT_GE(std::distance(moved, lines.end()), 3);
    EXPECT_EQ(*(moved + 1), (std::pair<std::string, LogTag>{"    ↪ Перенаправление: " + start + "v",
                                                            LogTag::skip}));
    EXPECT_EQ(*(moved + 2), (std::pair<std::string, LogTag>{"    ✓ OK [200]", LogTag::ok}));
}

}  // namespace
}  // namespace tarvilon

namespace tarvilon {
namespace {

TEST_F(CrawlTest, AnchorThatCannotBeResolvedIsSkippedAndTheRunGoesOn) {
    LoopbackHttp site;
    html(site.server(), "/",
         "<a href='http://[oops/x'>bad host</a><a href='MAILTO:a@b'>mail</a>"
         "<a href='http://[::1]:1/'>ipv6</a><a href='/after'>after</a>");
    html(site.server(), "/after", "ok");
    site.start();
    Crawl crawl;
    crawl.run(site.url("/"));
    std::vector<std::string> links;
    for (const auto& r : crawl.results.broken()) links.push_back(r.link);
    for (const auto& r : crawl.results.internal()) links.push_back(r.link);
    EXPECT_EQ(links, (std::vector<std::string>{"http://[::1]:1/", site.url("/after")}));
    EXPECT_EQ(crawl.results.pages_taken(), 2);
}

// Links to a host whose name does not resolve: each is told as its own lookup would tell it,
// though only the first is looked up (HttpSessionTest.FailedLookupIsAnsweredFromMemory), in
// both walks.
TEST_F(CrawlTest, HostThatIsNotFoundIsToldAlikeForEachLink) {
    LoopbackHttp site;
    html(site.server(), "/",
         "<a href='http://nowhere.invalid/a'>a</a><a href='http://NoWhere.invalid:81/b'>b</a>"
         "<a href='/p'>p</a>");
    html(site.server(), "/p", "<a href='http://nowhere.invalid/c'>c</a>");
    site.start();
    const std::string s = site.url("");
    const std::string why = "Ошибка соединения: хост не найден";
    for (const int parallel_hosts : {1, 3}) {
        CrawlSettings settings = fast_settings();
        settings.parallel_hosts = parallel_hosts;
        Crawl crawl;
        crawl.run(s + "/", settings);
        const Lines expected = {
            {"Сайт: " + s + "/", LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + s + "/", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"    ✗ [Внешняя] [" + why + "] http://nowhere.invalid/a", LogTag::broken},
            // The host in lower case, as a browser shows it.
            {"    ✗ [Внешняя] [" + why + "] http://nowhere.invalid:81/b", LogTag::broken},
            {"[2] " + s + "/p", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"    ✗ [Внешняя] [" + why + "] http://nowhere.invalid/c", LogTag::broken},
        };
        EXPECT_EQ(crawl.events.lines(), expected) << parallel_hosts;
    }
}

}  // namespace
}  // namespace tarvilon
