// Whole runs whose page fetches meet what links meet: redirects (a folder's slash, a start
// address that moves, a page that leads off the site), rate limits, bot walls, bodies cut off
// and a server that goes away. The exact log with its closing lines, the lists, the requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "log_rule.h"
#include "loopback_servers.h"
#include "record_printer.h"
#include "results/run_texts.h"
#include "test_os.h"
#include "test_settings.h"
#include "url/url_rules.h"
#include "walk/run.h"

namespace tarvilon {
namespace {

using testing::fast_settings;
using testing::LoopbackHttp;
using testing::RecordingEvents;
using Lines = std::vector<std::pair<std::string, LogTag>>;

const std::string& RULE = testing::LOG_RULE;
const std::string BLOCKED = "Сайт блокирует автоматические проверки: откройте ссылку в браузере";
const std::string LOGIN = "Требуется вход: ссылка доступна после авторизации";
const std::string NO_LINKS = "    Ссылок на странице не найдено";

void html(httplib::Server& server, const std::string& path, const std::string& body,
          int status = 200) {
    server.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "text/html; charset=utf-8");
    });
}

void redirect(httplib::Server& server, const std::string& path, const std::string& location,
              int status = 301) {
    server.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", location);
    });
}

// The log as one text, a line each with its tag's number, so that a failure shows the lines.
std::string as_text(const Lines& lines) {
    std::string text;
    for (const auto& [line, tag] : lines)
        text += std::to_string(static_cast<int>(tag)) + " " + line + "\n";
    return text;
}

// One whole run as a front end makes it: the walk's log, then the closing lines.
struct WholeRun {
    RecordingEvents events;
    std::unique_ptr<tarvilon::Run> run;
    Lines lines;
    RunEnd end;

    WholeRun(const CompletedAddress& start, int parallel_hosts = 1) {
        CrawlSettings settings = fast_settings();
        settings.parallel_hosts = parallel_hosts;
        run = std::make_unique<tarvilon::Run>(events, settings);
        run->perform(start);
        end = run_end(run->results(), ExportHint::left_out);
        lines = events.lines();
        for (const ClosingLine& line : end.closing_lines) lines.emplace_back(line.text, line.tag);
    }
    explicit WholeRun(const std::string& start, int parallel_hosts = 1)
        : WholeRun(CompletedAddress{start}, parallel_hosts) {}
    const RunResults& results() const { return run->results(); }
};

class PageFetchWalkTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::clear_proxy_environment(); }
};

const std::pair<std::string, LogTag> DONE{"Анализ завершён.", LogTag::ok};
const std::pair<std::string, LogTag> BLANK{"", LogTag::none};

// A folder page as the usual servers serve it: "/docs" is redirected to "/docs/", whose page
// links "intro.html", which is "/docs/intro.html" where a browser reads it.
TEST_F(PageFetchWalkTest, FolderPageResolvesItsLinksWhereTheRedirectLed) {
    for (const int parallel_hosts : {1, 3}) {
        LoopbackHttp site;
        html(site.server(), "/", "<a href='docs'>Документация</a>");
        redirect(site.server(), "/docs", "/docs/");
        html(site.server(), "/docs/",
             "<a href='intro.html'>Введение</a><a href='./'>сюда</a><a href='/docs'>и сюда</a>");
        html(site.server(), "/docs/intro.html", "<p>текст</p>");
        site.start();
        const std::string s = site.url("");
        const std::string folder = s + "/docs/";

        WholeRun walk(s + "/", parallel_hosts);
        const Lines expected = {
            {"Сайт: " + s + "/", LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + s + "/", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"[2] " + s + "/docs", LogTag::page},
            {"    ↪ Перенаправление: " + folder, LogTag::skip},
            {"    ✓ OK [200]", LogTag::ok},
            {"[3] " + s + "/docs/intro.html", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {NO_LINKS, LogTag::skip},
            BLANK,
            DONE,
        };
        EXPECT_EQ(as_text(walk.lines), as_text(expected)) << parallel_hosts;
        EXPECT_EQ(walk.results().broken_count(), 0u) << parallel_hosts;
        EXPECT_EQ(walk.results().pages_taken(), 3) << parallel_hosts;
        const std::string root = s + "/";
        // "./" is "/docs/", a link checked on its own; as a page it is the one read already.
        EXPECT_EQ(walk.results().internal(),
                  (std::vector<LinkRecord>{
                      // Its check's redirect is where the page was read.
                      {root, root, s + "/docs", LinkKind::internal, 200, "", "", folder, 1},
                      {root, folder, s + "/docs/intro.html", LinkKind::internal, 200, ""},
                      {root, folder, folder, LinkKind::internal, 200, ""}}))
            << parallel_hosts;
        // The folder's page is fetched once, "/docs" and "/docs/" being one page.
        EXPECT_EQ(site.count("GET /docs"), 1) << parallel_hosts;
        EXPECT_EQ(site.count("GET /docs/"), 1) << parallel_hosts;
        EXPECT_EQ(site.count("GET /docs/intro.html"), 1) << parallel_hosts;
        EXPECT_EQ(site.count("HEAD /intro.html"), 0) << parallel_hosts;
    }
}

// A page that refreshes at once, by its meta element or its Refresh header, is read where the
// refresh leads, as a redirected page is: its links resolve there, and a refresh to a missing
// page is a broken page. A check reads no body, so it sees only the header's refresh.
TEST_F(PageFetchWalkTest, RefreshingPagesAreReadWhereTheRefreshLeads) {
    LoopbackHttp site;
    html(site.server(), "/", "<a href='old'>старая</a><a href='moved'>перенесена</a>");
    html(site.server(), "/old",
         "<meta http-equiv='refresh' content='0; url=/new/'><a href='never'>x</a>");
    html(site.server(), "/new/", "<a href='page.html'>страница</a>");
    html(site.server(), "/new/page.html", "<p>текст</p>");
    site.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Refresh", "0; url=/gone");
        res.set_content("<a href='never'>x</a>", "text/html");
    });
    html(site.server(), "/gone", "<p>нет</p>", 404);
    site.start();
    const std::string s = site.url("");

    WholeRun walk(s + "/");
    const Lines expected = {
        {"Сайт: " + s + "/", LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + s + "/", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"    ✗ [Внутренняя] [404] " + s + "/moved", LogTag::broken},
        {"[2] " + s + "/old", LogTag::page},
        {"    ↪ Перенаправление: " + s + "/new/", LogTag::skip},
        {"    ✓ OK [200]", LogTag::ok},
        {"[3] " + s + "/moved", LogTag::page},
        {"    ↪ Перенаправление: " + s + "/gone", LogTag::skip},
        {"    ✗ БИТАЯ СТРАНИЦА [404]", LogTag::broken},
        {"[4] " + s + "/new/page.html", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {NO_LINKS, LogTag::skip},
        BLANK,
        DONE,
    };
    EXPECT_EQ(as_text(walk.lines), as_text(expected));
    EXPECT_EQ(site.count("GET /never"), 0);
    EXPECT_EQ(site.count("HEAD /never"), 0);
    EXPECT_EQ(site.count("GET /new/"), 1);
}

// A link whose check was redirected to a page the walk has read is that page: not fetched again,
// not counted again.
TEST_F(PageFetchWalkTest, LinkWhoseCheckLedToAVisitedPageIsThatPage) {
    LoopbackHttp site;
    html(site.server(), "/", "<a href='/docs/'>папка</a><a href='/docs'>без косой черты</a>");
    redirect(site.server(), "/docs", "/docs/");
    html(site.server(), "/docs/", "<a href='/'>домой</a>");
    site.start();
    const std::string s = site.url("");
    WholeRun walk(s + "/");
    const Lines expected = {
        {"Сайт: " + s + "/", LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + s + "/", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"[2] " + s + "/docs/", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        BLANK,
        DONE,
    };
    EXPECT_EQ(as_text(walk.lines), as_text(expected));
    EXPECT_EQ(walk.results().pages_taken(), 2);
    EXPECT_EQ(site.requests(), (std::vector<std::string>{"GET /", "HEAD /docs/", "HEAD /docs",
                                                         "HEAD /docs/", "GET /docs/", "HEAD /"}));
}

// A start address that redirects to another host part (a "www." name, say) is the site where it
// leads: its pages are the site's, their relative links resolve there, and the first host's
// links are external.
TEST_F(PageFetchWalkTest, StartAddressThatRedirectsElsewhereMakesTheSiteWhereItLeads) {
    for (const int parallel_hosts : {1, 3}) {
        LoopbackHttp site;
        LoopbackHttp www;
        redirect(site.server(), "/", www.url("/"));
        html(site.server(), "/old", "<p>старая</p>");
        html(www.server(), "/",
             "<a href='rel'>r</a><a href='" + www.url("/abs") + "'>a</a><a href='" +
                 site.url("/old") + "'>o</a><a href='" + site.url("/") + "'>s</a>");
        html(www.server(), "/rel", "<p>r</p>");
        html(www.server(), "/abs", "<p>a</p>");
        site.start();
        www.start();
        const std::string s = site.url("");
        const std::string w = www.url("");

        WholeRun walk(s + "/", parallel_hosts);
        const Lines expected = {
            {"Сайт: " + s + "/", LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + s + "/", LogTag::page},
            {"    ↪ Перенаправление: " + w + "/", LogTag::skip},
            {"    ⚠ Сайт перенаправляет на другой адрес, проверяю по нему: " + w + "/",
             LogTag::warn},
            {"    ✓ OK [200]", LogTag::ok},
            {"    ↗ [Внешняя] [200] " + s + "/old", LogTag::external},
            {"    ↗ [Внешняя] [200] " + s + "/", LogTag::external},
            {"[2] " + w + "/rel", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {NO_LINKS, LogTag::skip},
            {"[3] " + w + "/abs", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {NO_LINKS, LogTag::skip},
            BLANK,
            DONE,
        };
        EXPECT_EQ(as_text(walk.lines), as_text(expected)) << parallel_hosts;
        const std::string site_now = w + "/";
        EXPECT_EQ(walk.run->facts().site, site_now) << parallel_hosts;
        EXPECT_EQ(walk.results().internal(),
                  (std::vector<LinkRecord>{
                      {site_now, site_now, w + "/rel", LinkKind::internal, 200, ""},
                      {site_now, site_now, w + "/abs", LinkKind::internal, 200, ""}}))
            << parallel_hosts;
        EXPECT_EQ(
            walk.results().external(),
            (std::vector<LinkRecord>{
                {site_now, site_now, s + "/old", LinkKind::external, 200, "", "o"},
                // The first start address, checked as a link: it leads to the site.
                {site_now, site_now, s + "/", LinkKind::external, 200, "", "s", site_now, 1}}))
            << parallel_hosts;
        EXPECT_EQ(site.requests(), (std::vector<std::string>{"GET /", "HEAD /old", "HEAD /"}))
            << parallel_hosts;
        EXPECT_EQ(www.count("GET /"), 1) << parallel_hosts;
        EXPECT_EQ(www.count("GET /rel"), 1) << parallel_hosts;
    }
}

// An internal link whose redirects lead to another host is no page of the site: its links are
// not read. One that leads elsewhere on the site is read there.
TEST_F(PageFetchWalkTest, PageRedirectedOffTheSiteIsNotWalked) {
    for (const int parallel_hosts : {1, 3}) {
        LoopbackHttp site;
        LoopbackHttp other;
        html(site.server(), "/", "<a href='/away'>прочь</a><a href='/moved'>переехала</a>");
        redirect(site.server(), "/away", other.url("/there"), 302);
        redirect(site.server(), "/moved", "/new/page");
        html(site.server(), "/new/page", "<a href='sub'>дальше</a>");
        html(site.server(), "/new/sub", "<p>конец</p>");
        html(other.server(), "/there", "<a href='/x'>чужая</a>");
        site.start();
        other.start();
        const std::string s = site.url("");
        const std::string o = other.url("");

        WholeRun walk(s + "/", parallel_hosts);
        const Lines expected = {
            {"Сайт: " + s + "/", LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + s + "/", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"[2] " + s + "/away", LogTag::page},
            {"    ↪ Перенаправление: " + o + "/there", LogTag::skip},
            {"    ↷ Пропущено (другой сайт)", LogTag::skip},
            {"[3] " + s + "/moved", LogTag::page},
            {"    ↪ Перенаправление: " + s + "/new/page", LogTag::skip},
            {"    ✓ OK [200]", LogTag::ok},
            {"[4] " + s + "/new/sub", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {NO_LINKS, LogTag::skip},
            BLANK,
            DONE,
        };
        EXPECT_EQ(as_text(walk.lines), as_text(expected)) << parallel_hosts;
        const std::string root = s + "/";
        EXPECT_EQ(
            walk.results().internal(),
            (std::vector<LinkRecord>{
                {root, root, s + "/away", LinkKind::internal, 200, "", "", o + "/there", 1},
                {root, root, s + "/moved", LinkKind::internal, 200, "", "", s + "/new/page", 1},
                {root, s + "/new/page", s + "/new/sub", LinkKind::internal, 200, ""}}))
            << parallel_hosts;
        EXPECT_EQ(walk.results().broken_count(), 0u) << parallel_hosts;
        // The page's GET may overtake the link's HEAD when several go at once.
        std::vector<std::string> there = other.requests();
        std::sort(there.begin(), there.end());
        EXPECT_EQ(there, (std::vector<std::string>{"GET /there", "HEAD /there"})) << parallel_hosts;
        EXPECT_EQ(site.count("HEAD /x"), 0) << parallel_hosts;
    }
}

// 429, or 503 with Retry-After, on a page is waited for as on a link, the start page too; the
// page that then answers is read as any other.
TEST_F(PageFetchWalkTest, RateLimitedPagesAreAskedAgainAfterTheWait) {
    for (const int parallel_hosts : {1, 3}) {
        LoopbackHttp site;
        std::atomic<int> start_gets{0};
        std::atomic<int> inner_gets{0};
        std::atomic<int> inner_heads{0};
        site.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
            if (start_gets++ == 0) {
                res.status = 429;
                res.set_header("Retry-After", "1");
                return;
            }
            res.set_content("<a href='/inner'>внутри</a>", "text/html");
        });
        site.server().Get("/inner", [&](const httplib::Request& req, httplib::Response& res) {
            // The check's HEAD waits and gets through; then the page's first GET meets the
            // limit, which is no reason to count the page broken.
            if (req.method == "HEAD" && inner_heads++ == 0) {
                res.status = 429;
                res.set_header("Retry-After", "0");
                return;
            }
            if (req.method == "GET" && inner_gets++ == 0) {
                res.status = 503;
                res.set_header("Retry-After", "0");
                return;
            }
            res.set_content("<p>внутри</p>", "text/html");
        });
        site.start();
        const std::string s = site.url("");

        WholeRun walk(s + "/", parallel_hosts);
        const Lines expected = {
            {"Сайт: " + s + "/", LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + s + "/", LogTag::page},
            {"    ⏳ Сервер просит подождать 1 с: " + s + "/", LogTag::warn},
            {"    ✓ OK [200]", LogTag::ok},
            {"    ⏳ Сервер просит подождать 0 с: " + s + "/inner", LogTag::warn},
            {"[2] " + s + "/inner", LogTag::page},
            {"    ⏳ Сервер просит подождать 0 с: " + s + "/inner", LogTag::warn},
            {"    ✓ OK [200]", LogTag::ok},
            {NO_LINKS, LogTag::skip},
            BLANK,
            DONE,
        };
        EXPECT_EQ(as_text(walk.lines), as_text(expected)) << parallel_hosts;
        EXPECT_EQ(walk.results().broken_count(), 0u) << parallel_hosts;
        EXPECT_EQ(walk.results().internal_count(), 1u) << parallel_hosts;
        std::vector<std::string> made = site.requests();
        std::vector<std::string> asked = {"GET /",       "GET /",      "HEAD /inner",
                                          "HEAD /inner", "GET /inner", "GET /inner"};
        if (parallel_hosts > 1) {
            // The page's GET may overtake the link's HEAD.
            std::sort(made.begin(), made.end());
            std::sort(asked.begin(), asked.end());
        }
        EXPECT_EQ(made, asked) << parallel_hosts;
    }
}

// A stop ends a page's wait for a rate limit at once, as it ends a link's: the limited answer
// is the page's outcome.
TEST_F(PageFetchWalkTest, StopEndsAPagesWaitForARateLimit) {
    LoopbackHttp site;
    html(site.server(), "/", "<a href='/inner'>внутри</a>");
    site.server().Get("/inner", [](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "HEAD") return;  // the check gets through
        res.status = 429;
        res.set_header("Retry-After", "20");
    });
    site.start();
    const std::string s = site.url("");
    RecordingEvents events;
    tarvilon::Run* running = nullptr;
    events.on_line = [&](const std::string& line) {
        if (line.starts_with("    ⏳")) running->request_stop();
    };
    // One request at a time: the wait's line is shown as it begins.
    CrawlSettings settings = fast_settings();
    settings.parallel_hosts = 1;
    tarvilon::Run run(events, settings);
    running = &run;
    const auto begun = std::chrono::steady_clock::now();
    run.perform({s + "/"});
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
    const RunEnd end = run_end(run.results(), ExportHint::left_out);
    Lines lines = events.lines();
    for (const ClosingLine& line : end.closing_lines) lines.emplace_back(line.text, line.tag);
    const std::string limited = "Ограничение частоты запросов: сервер просит подождать 20 с";
    const Lines expected = {
        {"Сайт: " + s + "/", LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + s + "/", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"[2] " + s + "/inner", LogTag::page},
        {"    ⏳ Сервер просит подождать 20 с: " + s + "/inner", LogTag::warn},
        {"    ✗ БИТАЯ СТРАНИЦА [429] — " + limited, LogTag::broken},
        BLANK,
        {"Анализ прерван пользователем.", LogTag::warn},
    };
    EXPECT_EQ(as_text(lines), as_text(expected));
    EXPECT_EQ(site.count("GET /inner"), 1);
}

// A start page that only ever answers with a block, a login or a limit reached no site: the
// run fails and names why, instead of "done" with no links found.
TEST_F(PageFetchWalkTest, StartPageBehindABlockOrALimitEndsTheRunAsAFailure) {
    struct Case {
        const char* name;
        std::function<void(httplib::Response&)> answer;
        Lines page_lines;  // after "[1] START"
        std::string why;
        std::optional<int> status;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a bot wall",
         [](httplib::Response& res) {
             res.status = 403;
             res.set_header("cf-mitigated", "challenge");
             res.set_content("<a href='/challenge'>проверка</a>", "text/html");
         },
         {{"    ✗ БИТАЯ СТРАНИЦА [403] — " + BLOCKED, LogTag::broken}},
         "сайт блокирует автоматические проверки [403]: откройте его в браузере",
         403,
         BLOCKED},
        {"a login",
         [](httplib::Response& res) {
             res.status = 401;
             res.set_header("WWW-Authenticate", "Basic realm=\"staff\"");
             res.set_content("<a href='/reset'>забыли пароль?</a>", "text/html");
         },
         {{"    ✗ БИТАЯ СТРАНИЦА [401] — " + LOGIN, LogTag::broken}},
         "требуется вход [401]: сайт доступен после авторизации",
         401,
         LOGIN},
        {"a rate limit still in force",
         [](httplib::Response& res) {
             res.status = 429;
             res.set_header("Retry-After", "0");
             res.set_content("slow down", "text/plain");
         },
         {{"    ⏳ Сервер просит подождать 0 с: START", LogTag::warn},
          {"    ⏳ Сервер просит подождать 0 с: START", LogTag::warn},
          {"    ✗ БИТАЯ СТРАНИЦА [429] — Ограничение частоты запросов: сервер просит подождать 0 с",
           LogTag::broken}},
         "ограничение частоты запросов [429]: сервер просит подождать 0 с",
         429,
         "Ограничение частоты запросов: сервер просит подождать 0 с"},
    };
    for (const int parallel_hosts : {1, 3}) {
        for (const Case& c : cases) {
            LoopbackHttp site;
            site.server().Get(
                "/", [&](const httplib::Request&, httplib::Response& res) { c.answer(res); });
            site.start();
            const std::string start = site.url("/");
            WholeRun walk(start, parallel_hosts);
            Lines expected = {
                {"Сайт: " + start, LogTag::header},
                {RULE, LogTag::skip},
                {"[1] " + start, LogTag::page},
            };
            for (auto [line, tag] : c.page_lines) {
                if (line.ends_with("START")) line = line.substr(0, line.size() - 5) + start;
                expected.emplace_back(line, tag);
            }
            expected.push_back(BLANK);
            expected.push_back({"Сайт недоступен: " + c.why, LogTag::broken});
            EXPECT_EQ(as_text(walk.lines), as_text(expected)) << c.name << " " << parallel_hosts;
            EXPECT_EQ(walk.end.summary, "Сайт недоступен  ·  " + c.why) << c.name;
            EXPECT_TRUE(walk.end.unreachable) << c.name;
            EXPECT_EQ(walk.run->facts().ending, RunEnding::failed) << c.name;
            EXPECT_EQ(walk.results().broken(),
                      (std::vector<LinkRecord>{
                          {start, start, start, LinkKind::internal, c.status, c.error}}))
                << c.name;
            EXPECT_EQ(site.count("HEAD /challenge"), 0) << c.name;
        }
    }
}

// A redirect's target comes escaped, as servers send it; the page, its links and the lines read
// as a browser's address bar shows them, and the requests are the same bytes.
TEST_F(PageFetchWalkTest, EscapedRedirectTargetReadsAsTheAddressBarShowsIt) {
    LoopbackHttp site;
    html(site.server(), "/", "<a href='/ru'>Русский</a>");
    redirect(site.server(), "/ru", "/%D1%80%D1%83/");
    html(site.server(), "/ру/", "<a href='нет.html'>нет</a>");
    site.start();
    const std::string s = site.url("");
    WholeRun walk(s + "/");
    const Lines expected = {
        {"Сайт: " + s + "/", LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + s + "/", LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"[2] " + s + "/ru", LogTag::page},
        {"    ↪ Перенаправление: " + s + "/ру/", LogTag::skip},
        {"    ✓ OK [200]", LogTag::ok},
        {"    ✗ [Внутренняя] [404] " + s + "/ру/нет.html", LogTag::broken},
        {"[3] " + s + "/ру/нет.html", LogTag::page},
        {"    ↷ Пропущено (не HTML)", LogTag::skip},
        BLANK,
        DONE,
    };
    EXPECT_EQ(as_text(walk.lines), as_text(expected));
    const std::string folder = s + "/ру/";
    EXPECT_EQ(walk.results().broken(),
              (std::vector<LinkRecord>{
                  {s + "/", folder, folder + "нет.html", LinkKind::internal, 404, "", "нет"}}));
    EXPECT_EQ(site.count("HEAD /%D1%80%D1%83/%D0%BD%D0%B5%D1%82.html"), 1);
}

// A media type's letter case does not count, and XHTML is a page: browsers show both, so their
// links are the site's.
TEST_F(PageFetchWalkTest, PageTypesReadAsBrowsersReadThem) {
    for (const std::string type :
         {"TEXT/HTML; charset=UTF-8", "Text/Html", "application/xhtml+xml; charset=utf-8"}) {
        LoopbackHttp site;
        site.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content("<a href='/страница'>дальше</a>", type);
        });
        html(site.server(), "/страница", "<a href='/нет'>нет</a>");
        site.start();
        const std::string s = site.url("");
        WholeRun walk(s + "/");
        const Lines expected = {
            {"Сайт: " + s + "/", LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + s + "/", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"[2] " + s + "/страница", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"    ✗ [Внутренняя] [404] " + s + "/нет", LogTag::broken},
            {"[3] " + s + "/нет", LogTag::page},
            {"    ↷ Пропущено (не HTML)", LogTag::skip},
            BLANK,
            DONE,
        };
        EXPECT_EQ(as_text(walk.lines), as_text(expected)) << type;
        EXPECT_EQ(walk.results().broken_count(), 1u) << type;
    }
}

// A page past the size bound is there (its check said so and a browser shows it), only not
// read: no broken page, no "site unreachable" for the start page, and the account tells it.
TEST_F(PageFetchWalkTest, PageTooLargeToReadIsNotBroken) {
    LoopbackHttp site;
    const std::string big = "<p>" + std::string(1200 * 1024, 'x') + "</p><a href='/нет'>нет</a>";
    html(site.server(), "/", "<a href='/big'>большая</a>");
    html(site.server(), "/big", big);
    site.start();
    const std::string s = site.url("");
    const std::string too_large =
        "    ⚠ Страница не прочитана: ответ больше 1 МиБ, чтение прервано; её ссылки не проверены";
    for (const std::string& start : {s + "/", s + "/big"}) {
        CrawlSettings settings = fast_settings();
        settings.max_body_bytes = 1 << 20;
        RecordingEvents events;
        tarvilon::Run run(events, settings);
        run.perform({start});
        const RunEnd end = run_end(run.results(), ExportHint::left_out);
        Lines lines = events.lines();
        for (const ClosingLine& line : end.closing_lines) lines.emplace_back(line.text, line.tag);
        Lines expected = {
            {"Сайт: " + start, LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + start, LogTag::page},
        };
        if (start == s + "/") {
            expected.push_back({"    ✓ OK [200]", LogTag::ok});
            expected.push_back({"[2] " + s + "/big", LogTag::page});
        }
        expected.push_back({too_large, LogTag::warn});
        expected.push_back(BLANK);
        expected.push_back(DONE);
        if (start != s + "/") expected.push_back({std::string(TEXT_NO_LINKS_FOUND), LogTag::warn});
        EXPECT_EQ(as_text(lines), as_text(expected)) << start;
        EXPECT_EQ(run.results().broken_count(), 0u) << start;
        EXPECT_EQ(run.facts().pages_not_loaded, 1) << start;
        EXPECT_EQ(run.facts().ending, RunEnding::completed) << start;
        EXPECT_EQ(site.count("HEAD /нет"), 0) << start;
    }
}

// A start page that answers an error without HTML has no link check to tell it: it is a broken
// page as an HTML one is, so the run does not end as a clean site with no links.
TEST_F(PageFetchWalkTest, StartPageErrorWithoutHtmlIsABrokenPage) {
    struct Case {
        int status;
        std::string type;  // empty: no body, no Content-Type at all
    };
    const std::vector<Case> cases = {
        {404, "text/plain"},
        {410, ""},
        {500, "application/json"},
    };
    for (const Case& c : cases) {
        LoopbackHttp site;
        site.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            if (!c.type.empty()) res.set_content("<a href='/inner'>x</a>", c.type);
        });
        site.start();
        const std::string start = site.url("/");
        WholeRun walk(start);
        const Lines expected = {
            {"Сайт: " + start, LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + start, LogTag::page},
            {"    ✗ БИТАЯ СТРАНИЦА [" + std::to_string(c.status) + "]", LogTag::broken},
            BLANK,
            DONE,
            {std::string(TEXT_NO_LINKS_FOUND), LogTag::warn},
        };
        EXPECT_EQ(as_text(walk.lines), as_text(expected)) << c.status;
        EXPECT_EQ(
            walk.results().broken(),
            (std::vector<LinkRecord>{{start, start, start, LinkKind::internal, c.status, ""}}))
            << c.status;
        EXPECT_EQ(walk.results().broken_count(), 1u) << c.status;
        EXPECT_EQ(walk.events.counters(), (std::vector<Counter>{Counter::pages, Counter::broken}))
            << c.status;
        EXPECT_EQ(site.count("HEAD /inner"), 0) << c.status;
    }
}

// A page whose body is cut off, by an early end or a reset, could not be loaded: a broken-page
// record with the reason, counted as broken, and the report's account tells how many.
TEST_F(PageFetchWalkTest, PageCutOffMidBodyIsABrokenPageWithItsReason) {
    const std::string page = "<a href='/cut'>обрыв</a><a href='/reset'>сброс</a>";
    const std::string partial(100, 'x');
    testing::RawServer server([&](testing::Socket fd, const std::atomic<bool>& stopping) {
        for (;;) {
            const std::string head = testing::read_request_head(fd);
            if (head.empty() || stopping) return;
            const std::string line = head.substr(0, head.find("\r\n"));
            const bool get = line.starts_with("GET ");
            const std::string path =
                line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
            if (path == "/") {
                testing::send_all(fd,
                                  "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                  "Content-Length: " +
                                      std::to_string(page.size()) + "\r\n\r\n" + page);
                continue;
            }
            // Promises 1000 bytes; a HEAD gets only that promise.
            testing::send_all(fd,
                              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                              "1000\r\n\r\n");
            if (!get) continue;
            testing::send_all(fd, partial);
            if (path == "/reset") {
                testing::pause_unless(stopping, 100);  // the head and the first bytes are read
                testing::reset_on_close(fd);
            }
            return;  // the connection ends, 900 bytes short
        }
    });
    const std::string s = server.url("");
    WholeRun walk(s + "/");
    const std::string root = s + "/";
    const std::string cut =
        "соединение сброшено (transfer closed with 900 bytes remaining to read)";
    // The client's words for the reset depend on whether the platform reports the reset or the
    // short read first (Wine: the short read); the reason is the same.
    const std::string reset = "соединение сброшено (…)";
    const auto reset_words_hidden = [](std::string text) {
        return text.starts_with("соединение сброшено (") ||
                       text.starts_with("    ✗ Не удалось загрузить: соединение сброшено (")
                   ? std::regex_replace(text, std::regex(R"(\(.*\)$)"), "(…)")
                   : text;
    };
    const Lines expected = {
        {"Сайт: " + root, LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + root, LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"[2] " + s + "/cut", LogTag::page},
        {"    ✗ Не удалось загрузить: " + cut, LogTag::broken},
        {"[3] " + s + "/reset", LogTag::page},
        {"    ✗ Не удалось загрузить: " + reset, LogTag::broken},
        BLANK,
        DONE,
    };
    Lines lines = walk.lines;
    ASSERT_EQ(lines.size(), expected.size()) << as_text(lines);
    lines[7].first = reset_words_hidden(lines[7].first);
    EXPECT_EQ(as_text(lines), as_text(expected));
    EXPECT_EQ(walk.end.summary, "Готово  ·  Страниц: 3  ·  Битых: 2  ·  Внешних: 0");
    std::vector<LinkRecord> broken = walk.results().broken();
    for (LinkRecord& record : broken)
        if (record.link.ends_with("/reset")) record.error = reset_words_hidden(record.error);
    EXPECT_EQ(broken,
              (std::vector<LinkRecord>{
                  {root, s + "/cut", s + "/cut", LinkKind::internal, std::nullopt, cut},
                  {root, s + "/reset", s + "/reset", LinkKind::internal, std::nullopt, reset}}));
    EXPECT_EQ(walk.results().internal_count(), 2u);
    using C = Counter;
    EXPECT_EQ(walk.events.counters(),
              (std::vector<Counter>{C::pages, C::pages, C::broken, C::pages, C::broken}));
    EXPECT_EQ(walk.run->facts().pages_not_loaded, 2);
}

// The server goes away while the walk is under way: every page it could not load is a broken
// page, and the run says how many.
TEST_F(PageFetchWalkTest, ServerThatGoesAwayMidRunLeavesBrokenPages) {
    auto site = std::make_unique<LoopbackHttp>();
    // Its kept connections close within a second once it stops.
    site->server().set_keep_alive_timeout(1);
    html(site->server(), "/", "<a href='/a'>a</a><a href='/b'>b</a>");
    html(site->server(), "/a", "<p>a</p>");
    html(site->server(), "/b", "<p>b</p>");
    site->start();
    const std::string s = site->url("");
    const std::string root = s + "/";
    RecordingEvents events;
    events.on_line = [&](const std::string& line) {
        if (line.starts_with("[2] ")) site.reset();  // the walk's own thread: before the fetch
    };
    // One request at a time, so that no page is fetched ahead of its line.
    CrawlSettings settings = fast_settings();
    settings.parallel_hosts = 1;
    tarvilon::Run run(events, settings);
    run.perform({root});
    const RunEnd end = run_end(run.results(), ExportHint::left_out);
    Lines lines = events.lines();
    for (const ClosingLine& line : end.closing_lines) lines.emplace_back(line.text, line.tag);
    // The client's words name the port and the time it took.
    for (auto& [line, tag] : lines)
        line = std::regex_replace(line, std::regex(R"(\(Failed to connect to .*\))"), "(…)");
    const std::string refused = "соединение отклонено (…)";
    const Lines expected = {
        {"Сайт: " + root, LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + root, LogTag::page},
        {"    ✓ OK [200]", LogTag::ok},
        {"[2] " + s + "/a", LogTag::page},
        {"    ✗ Не удалось загрузить: " + refused, LogTag::broken},
        {"[3] " + s + "/b", LogTag::page},
        {"    ✗ Не удалось загрузить: " + refused, LogTag::broken},
        BLANK,
        DONE,
    };
    EXPECT_EQ(as_text(lines), as_text(expected));
    EXPECT_EQ(end.summary, "Готово  ·  Страниц: 3  ·  Битых: 2  ·  Внешних: 0");
    ASSERT_EQ(run.results().broken().size(), 2u);
    for (const LinkRecord& record : run.results().broken()) {
        EXPECT_EQ(record.page, record.link);
        EXPECT_EQ(record.status, std::nullopt);
        EXPECT_TRUE(record.error.starts_with("соединение отклонено (Failed to connect to "))
            << record.error;
    }
    const RunFacts facts = run.facts();
    EXPECT_EQ(facts.ending, RunEnding::completed);
    EXPECT_EQ(facts.pages_not_loaded, 2);
}

// https that cannot set up TLS is not retried over http for an address with a name and a
// password: they would travel in the clear. The log says why.
TEST_F(PageFetchWalkTest, HttpFallbackNeverSendsCredentialsInTheClear) {
    LoopbackHttp site;
    html(site.server(), "/", "<p>по http</p>");
    site.start();
    const std::string host = "127.0.0.1:" + std::to_string(site.port());
    const AddressCompletion typed = complete_address("me:secret@" + host + "/");
    ASSERT_TRUE(typed.address && typed.address->http_fallback);
    WholeRun walk(*typed.address);
    const std::string shown = display_form("https://me:secret@" + host + "/");
    ASSERT_GE(walk.lines.size(), 7u);
    const std::string failed = "    ✗ Не удалось загрузить: TLS-соединение не установлено (";
    EXPECT_TRUE(walk.lines[3].first.starts_with(failed)) << walk.lines[3].first;
    const std::string why =
        walk.lines[3].first.substr(std::string("    ✗ Не удалось загрузить: ").size());
    const Lines expected = {
        {"Сайт: " + shown, LogTag::header},
        {RULE, LogTag::skip},
        {"[1] " + shown, LogTag::page},
        {walk.lines[3].first, LogTag::broken},
        {"    ⚠ https недоступен, а по http не проверяю: имя и пароль из адреса ушли бы по сети "
         "открытым текстом",
         LogTag::warn},
        BLANK,
        {"Сайт недоступен: " + why, LogTag::broken},
    };
    EXPECT_EQ(as_text(walk.lines), as_text(expected));
    EXPECT_EQ(walk.run->facts().http_fallback_used, std::nullopt);
    // Nothing reached the server as HTTP: no request, no Authorization header.
    EXPECT_TRUE(site.requests().empty());

    // Without user information the run goes on by http, and says which address it used.
    const AddressCompletion plain = complete_address(host + "/");
    WholeRun fallen_back(*plain.address);
    EXPECT_EQ(fallen_back.run->facts().http_fallback_used, "http://" + host + "/");
    EXPECT_EQ(fallen_back.run->facts().ending, RunEnding::completed);
    EXPECT_EQ(site.count("GET /"), 1);
}

}  // namespace
}  // namespace tarvilon
