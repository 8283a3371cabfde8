// Ending a crawl from another thread: aborting it, as a closing window does, and the stop
// button.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "log_rule.h"
#include "loopback_servers.h"
#include "walk/crawler.h"

namespace tarvilon {
namespace {

using testing::LoopbackHttp;
using testing::RawServer;
using testing::RecordingEvents;
using Clock = std::chrono::steady_clock;

TEST(CrawlAbort, EndsPromptlyWhateverTheWorkerIsWaitingFor) {
    testing::clear_proxy_environment();
    RawServer silent(RawServer::Mode::silent);
    RawServer no_accept(RawServer::Mode::no_accept);

    struct Case {
        const char* name;
        std::string start;  // empty: the run's own site, whose page links /next and `silent`
        double delay;
    };
    const std::vector<Case> cases = {
        {"page fetch that never answers", silent.url("/"), 0},
        {"connection that never completes", no_accept.url("/"), 0},
        {"delay before a check", "", 60},
        {"link check that never answers", "", 0},
    };
    // Every case on a crawler and a site of its own, all at once: each waits its 300 ms alone.
    // (Requests at once to one cpp-httplib server look like a race inside the library to
    // ThreadSanitizer.)
    std::vector<std::thread> runs;
    for (int parallel_hosts : {1, 4}) {
        for (const Case& c : cases) {
            runs.emplace_back([&c, &silent, parallel_hosts] {
                LoopbackHttp site;
                site.server().Get("/", [&](const auto&, httplib::Response& res) {
                    res.set_content("<a href='/next'>n</a><a href='" + silent.url("/") + "'>s</a>",
                                    "text/html");
                });
                site.start();
                const std::string start = c.start.empty() ? site.url("/") : c.start;
                RunResults results;
                RecordingEvents events;
                CrawlSettings settings;
                settings.delay_seconds = c.delay;
                settings.timeout_seconds = 60;
                settings.parallel_hosts = parallel_hosts;
                Crawler crawler(results, events, settings);
                std::thread worker([&] { crawler.crawl(start); });
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const std::size_t lines_before = events.lines().size();
                const auto asked = Clock::now();
                crawler.abort();
                worker.join();
                EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1))
                    << c.name << ", " << parallel_hosts << " at once";
                EXPECT_EQ(events.lines().size(), lines_before)
                    << c.name << ", " << parallel_hosts << " at once: nothing after abort";
            });
        }
    }
    for (std::thread& run : runs) run.join();
}

// The stop button with one request at a time, as the window makes them: whatever is under way
// when it is pressed ends at once, and the lists and the log stay what a stop a moment earlier
// would have left.
TEST(CrawlStop, EndsTheRequestUnderWayAtOnce) {
    testing::clear_proxy_environment();
    RawServer silent(RawServer::Mode::silent);
    std::atomic<bool> release{false};
    LoopbackHttp other;
    other.server().Get(
        "/ext", [](const auto&, httplib::Response& res) { res.set_content("", "text/html"); });
    other.start();
    LoopbackHttp site;
    site.server().Get(
        "/moved", [&](const auto&, httplib::Response& res) { res.set_redirect(silent.url("/")); });
    // Answers a check at once; a page fetch only once the test is over.
    site.server().Get("/later", [&](const httplib::Request& req, httplib::Response& res) {
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (req.method == "GET" && !release && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content("", "text/html");
    });
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } release_at_end{release};

    using Lines = std::vector<std::pair<std::string, LogTag>>;
    auto head = [](const std::string& start) {
        const std::string& rule = testing::LOG_RULE;
        return Lines{{"Сайт: " + start, LogTag::header}, {rule, LogTag::skip}};
    };
    // A start page of the site that links the external /ext, then `next`; its lines up to
    // the external link's.
    auto start_linking = [&](const std::string& path, const std::string& next) {
        site.server().Get(path, [&other, next](const auto&, httplib::Response& res) {
            res.set_content("<a href='" + other.url("/ext") + "'>e</a><a href='" + next + "'>n</a>",
                            "text/html");
        });
        Lines lines = head(site.url(path));
        lines.insert(lines.end(),
                     {{"[1] " + site.url(path), LogTag::page},
                      {"    ✓ OK [200]", LogTag::ok},
                      {"    ↗ [Внешняя] [200] " + other.url("/ext"), LogTag::external}});
        return lines;
    };

    struct Case {
        const char* name;
        std::string start;
        double delay;
        Lines lines;  // all of them; the stop comes 200 ms after the last one
        std::size_t external;
        std::size_t internal;
        int pages;
    };
    std::vector<Case> cases = {
        {"link check that never answers", site.url("/check"), 0,
         start_linking("/check", silent.url("/")), 1, 0, 1},
        {"delay before a check", site.url("/delay"), 1.0, start_linking("/delay", "/never"), 1, 0,
         1},
        {"redirect hop that never answers", site.url("/redirect"), 0,
         start_linking("/redirect", "/moved"), 1, 0, 1},
        {"page fetch that never answers", site.url("/page"), 0, start_linking("/page", "/later"), 1,
         1, 2},
        {"start page that never answers", silent.url("/"), 0, head(silent.url("/")), 0, 0, 1},
    };
    cases[3].lines.emplace_back("[2] " + site.url("/later"), LogTag::page);
    cases[4].lines.emplace_back("[1] " + silent.url("/"), LogTag::page);
    site.start();

    for (const Case& c : cases) {
        RunResults results;
        RecordingEvents events;
        std::atomic<bool> ready{false};
        events.on_line = [&](const std::string& line) {
            if (line == c.lines.back().first) ready = true;
        };
        CrawlSettings settings;
        settings.delay_seconds = c.delay;
        settings.timeout_seconds = 30;
        settings.parallel_hosts = 1;  // the request under way is the one the case names
        Crawler crawler(results, events, settings);
        std::thread worker([&] { crawler.crawl(c.start); });
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!ready && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto asked = Clock::now();
        crawler.request_stop();
        worker.join();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        EXPECT_LT(took, 2000) << c.name;
        EXPECT_EQ(events.lines(), c.lines) << c.name;
        EXPECT_EQ(results.broken_count(), 0u) << c.name;
        EXPECT_EQ(results.external_count(), c.external) << c.name;
        EXPECT_EQ(results.internal_count(), c.internal) << c.name;
        EXPECT_EQ(results.pages_taken(), c.pages) << c.name;
        EXPECT_EQ(results.start_failure(), std::nullopt) << c.name;
    }
    EXPECT_EQ(site.count("HEAD /never"), 0);
}

}  // namespace
}  // namespace tarvilon
