// Several link checks at once, seen from loopback servers on several hosts (127.0.0.x): the
// same log, counters and lists as one check after the other; the slot cap; never two requests
// at once to one host and the delay between them; one cookie store; a prompt stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "loopback_servers.h"
#include "mixed_site.h"
#include "multi_host_server.h"
#include "record_printer.h"
#include "test_settings.h"
#include "walk/crawler.h"

namespace tarvilon {
namespace {

using testing::MultiHostServer;
using testing::RecordingEvents;
using testing::serve_mixed_site;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

CrawlSettings settings_for(int parallel_hosts, double delay) {
    CrawlSettings settings = testing::fast_settings(5, delay);
    settings.parallel_hosts = parallel_hosts;
    return settings;
}

struct Crawl {
    RunResults results;
    RecordingEvents events;
    std::atomic<Crawler*> crawler{nullptr};
    void run(const std::string& start, const CrawlSettings& settings) {
        Crawler walk(results, events, settings);
        crawler = &walk;
        walk.crawl(start);
        crawler = nullptr;
    }
    // Any thread, while run() walks: the stop button.
    void stop() { crawler.load()->request_stop(); }
};

void page(httplib::Server& server, const std::string& path, const std::string& body,
          int status = 200, const std::string& type = "text/html; charset=utf-8") {
    server.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, type);
    });
}

class ParallelWalkTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::clear_proxy_environment(); }
};

TEST_F(ParallelWalkTest, LogCountersAndListsAreThoseOfTheWalkInTurn) {
    MultiHostServer hosts(5);
    serve_mixed_site(hosts);
    hosts.start();
    auto crawl_with = [&](int parallel_hosts) {
        hosts.reset();
        auto crawl = std::make_unique<Crawl>();
        crawl->run(hosts.origin(0) + "/", settings_for(parallel_hosts, 0.01));
        EXPECT_EQ(hosts.most_at_once_on_one_host(), 1) << parallel_hosts;
        return crawl;
    };
    const auto in_turn = crawl_with(1);
    EXPECT_EQ(hosts.most_at_once(), 1);
    ASSERT_GT(in_turn->events.lines().size(), 30u);
    // The last of the large pages, which only the one before it links to, was taken.
    const std::string last = hosts.origin(0) + "/big/last";
    const auto lines = in_turn->events.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
        return line.second == LogTag::page && line.first.ends_with(last);
    }));
    for (int parallel_hosts : {2, 4, 16}) {
        const auto parallel = crawl_with(parallel_hosts);
        EXPECT_GE(hosts.most_at_once(), 2) << parallel_hosts << ": the checks did overlap";
        EXPECT_EQ(parallel->events.lines(), in_turn->events.lines()) << parallel_hosts;
        EXPECT_EQ(parallel->events.counters(), in_turn->events.counters()) << parallel_hosts;
        EXPECT_EQ(parallel->results.broken(), in_turn->results.broken()) << parallel_hosts;
        EXPECT_EQ(parallel->results.external(), in_turn->results.external()) << parallel_hosts;
        EXPECT_EQ(parallel->results.internal(), in_turn->results.internal()) << parallel_hosts;
        EXPECT_EQ(parallel->results.pages_taken(), in_turn->results.pages_taken());
    }
}

// A queued page whose check redirects to a page taken already is that page: one check at a
// time knows it when the page's turn comes, and so must the walk with several, though the check
// is slow to answer.
TEST_F(ParallelWalkTest, PageWhoseCheckLedToATakenPageIsSkippedAsInTurn) {
    MultiHostServer hosts(1);
    const std::string site = hosts.origin(0);
    page(hosts.server(0), "/", "<a href='/a'>a</a><a href='/old'>old</a>");
    page(hosts.server(0), "/a", "<p>a</p>");
    hosts.server(0).Get("/old", [site](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "HEAD") std::this_thread::sleep_for(milliseconds(300));
        res.status = 302;
        res.set_header("Location", site + "/a");
    });
    hosts.start();
    std::vector<std::pair<std::string, LogTag>> logs[2];
    for (int i = 0; i < 2; ++i) {
        Crawl crawl;
        crawl.run(site + "/", settings_for(i == 0 ? 1 : 4, 0));
        logs[i] = crawl.events.lines();
    }
    EXPECT_EQ(logs[1], logs[0]);
    for (const auto& [line, tag] : logs[0]) EXPECT_FALSE(line.starts_with("[3] ")) << line;
}

TEST_F(ParallelWalkTest, FailedChecksReadAsInTurn) {
    testing::RawServer silent(testing::RawServer::Mode::silent);
    testing::RawServer no_accept(testing::RawServer::Mode::no_accept);
    testing::RawServer reset(testing::RawServer::Mode::reset);
    MultiHostServer hosts(1);
    std::string links;
    for (const std::string& url : {silent.url("/stall"), no_accept.url("/never"),
                                   reset.url("/reset"), std::string("http://127.0.0.99:1/")})
        links += "<a href='" + url + "'>x</a>";
    page(hosts.server(0), "/", links);
    hosts.start();
    auto crawl_with = [&](int parallel_hosts) {
        auto crawl = std::make_unique<Crawl>();
        CrawlSettings settings = settings_for(parallel_hosts, 0);
        settings.timeout_seconds = 0.5;
        crawl->run(hosts.origin(0) + "/", settings);
        return crawl;
    };
    const auto in_turn = crawl_with(1);
    const auto parallel = crawl_with(4);
    ASSERT_EQ(in_turn->results.broken_count(), 4u);
    EXPECT_EQ(in_turn->results.broken().front().error, "Таймаут");
    EXPECT_EQ(parallel->events.lines(), in_turn->events.lines());
    EXPECT_EQ(parallel->results.broken(), in_turn->results.broken());
}

TEST_F(ParallelWalkTest, AtMostNAtOnceOnePerHostAndTheDelayBetweenAHostsChecks) {
    constexpr int HOSTS = 6;
    constexpr int LINKS_PER_HOST = 4;
    constexpr auto ANSWER = milliseconds(80);
    constexpr double DELAY = 0.05;
    MultiHostServer hosts(HOSTS + 1);
    std::string body;
    for (int i = 0; i < LINKS_PER_HOST; ++i) {
        for (int host = 1; host <= HOSTS; ++host)
            body += "<a href='" + hosts.origin(host) + "/l" + std::to_string(i) + "'>x</a>";
    }
    page(hosts.server(0), "/", body);
    for (int host = 1; host <= HOSTS; ++host) {
        hosts.server(host).Get(".*", [&](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(ANSWER);
            res.set_content("", "text/html");
        });
    }
    hosts.start();
    Crawl crawl;
    crawl.run(hosts.origin(0) + "/", settings_for(3, DELAY));

    EXPECT_EQ(crawl.results.external_count(), static_cast<std::size_t>(HOSTS * LINKS_PER_HOST));
    EXPECT_EQ(hosts.most_at_once(), 3);
    EXPECT_EQ(hosts.most_at_once_on_one_host(), 1);
    const auto spacing = hosts.min_spacing("HEAD ");
    ASSERT_EQ(spacing.size(), static_cast<std::size_t>(HOSTS));
    for (const auto& [host, gap] : spacing) {
        // The next check starts a delay after the previous one's answer arrived.
        EXPECT_GE(gap, ANSWER + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(DELAY)))
            << "host " << host;
    }
}

TEST_F(ParallelWalkTest, RedirectToABusyHostWaitsForItAndItsDelay) {
    constexpr auto SLOW = milliseconds(200);
    constexpr double DELAY = 0.05;
    MultiHostServer hosts(3);
    page(hosts.server(0), "/",
         "<a href='" + hosts.origin(2) + "/slow'>s</a><a href='" + hosts.origin(1) +
             "/redirect'>r</a>");
    const std::string target = hosts.origin(2) + "/ok";
    for (int host = 1; host <= 2; ++host) {
        hosts.server(host).Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/slow") std::this_thread::sleep_for(SLOW);
            if (req.path == "/redirect") {
                res.status = 302;
                res.set_header("Location", target);
            }
            res.set_content("", "text/html");
        });
    }
    hosts.start();
    Crawl crawl;
    crawl.run(hosts.origin(0) + "/", settings_for(4, DELAY));

    EXPECT_EQ(crawl.results.external_count(), 2u);
    EXPECT_EQ(hosts.most_at_once_on_one_host(), 1);
    std::optional<Clock::time_point> slow, hop;
    for (const MultiHostServer::Arrival& arrival : hosts.arrivals()) {
        if (arrival.request == "HEAD /slow") slow = arrival.at;
        if (arrival.request == "HEAD /ok") hop = arrival.at;
    }
    ASSERT_TRUE(slow && hop);
    EXPECT_GE(*hop - *slow, SLOW + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(DELAY)));
}

TEST_F(ParallelWalkTest, OneCookieStoreForPagesAndEveryCheck) {
    MultiHostServer hosts(3);
    const std::string other = hosts.origin(1);
    std::string links = "<a href='" + other + "/set'>s</a>";
    for (int i = 0; i < 6; ++i) links += "<a href='" + other + "/l" + std::to_string(i) + "'>l</a>";
    for (int i = 0; i < 6; ++i)
        links += "<a href='" + hosts.origin(2) + "/l" + std::to_string(i) + "'>l</a>";
    hosts.server(0).Get("/", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "site=1; Path=/");
        res.set_content(links + "<a href='/next'>n</a>", "text/html");
    });
    page(hosts.server(0), "/next", "");
    for (int host = 1; host <= 2; ++host) {
        hosts.server(host).Get(".*", [](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/set") res.set_header("Set-Cookie", "other=2; Path=/");
            res.set_content("", "text/html");
        });
    }
    hosts.start();
    Crawl crawl;
    crawl.run(hosts.origin(0) + "/", settings_for(4, 0));

    int checked_after_set = 0;
    for (const MultiHostServer::Arrival& arrival : hosts.arrivals()) {
        if (arrival.host == 0 && arrival.request != "GET /") {
            EXPECT_EQ(arrival.cookie, "site=1") << arrival.request;
        } else if (arrival.host == 1 && arrival.request != "HEAD /set") {
            EXPECT_EQ(arrival.cookie, "other=2") << arrival.request;
            ++checked_after_set;
        } else if (arrival.host == 2) {
            EXPECT_EQ(arrival.cookie, "") << "cookies stay with their host";
        }
    }
    EXPECT_EQ(checked_after_set, 6);
}

TEST_F(ParallelWalkTest, StopEndsTheChecksInFlightAndKeepsTheCompletedOnesInOrder) {
    MultiHostServer hosts(5);
    std::atomic<bool> release{false};
    std::atomic<int> slow_arrived{0};
    auto a = [&](int host, const std::string& path) {
        return "<a href='" + hosts.origin(host) + path + "'>x</a>";
    };
    page(hosts.server(0), "/", a(1, "/fast") + a(2, "/fast") + a(3, "/slow") + a(4, "/fast"));
    for (int host = 1; host <= 4; ++host) {
        hosts.server(host).Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/slow") {
                ++slow_arrived;
                while (!release) std::this_thread::sleep_for(milliseconds(5));
            }
            res.set_content("", "text/html");
        });
    }
    hosts.start();

    Crawl crawl;
    Clock::time_point stopped_at;
    std::thread worker([&] { crawl.run(hosts.origin(0) + "/", settings_for(4, 0)); });
    while (slow_arrived == 0 || hosts.arrivals().size() < 5)
        std::this_thread::sleep_for(milliseconds(5));
    std::this_thread::sleep_for(milliseconds(100));  // the fast ones have their answers
    stopped_at = Clock::now();
    crawl.stop();
    worker.join();
    EXPECT_LT(Clock::now() - stopped_at, milliseconds(500));
    release = true;

    const auto lines = crawl.events.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4].first, "    ↗ [Внешняя] [200] " + hosts.origin(1) + "/fast");
    EXPECT_EQ(lines[5].first, "    ↗ [Внешняя] [200] " + hosts.origin(2) + "/fast");
    // The fourth link's check completed too, but after the stopped one: the lists stay what a
    // walk in turn stopped there would hold.
    EXPECT_EQ(crawl.results.external_count(), 2u);
    EXPECT_EQ(crawl.results.broken_count(), 0u);
    EXPECT_EQ(crawl.results.pages_taken(), 1);
}

// A stop that comes while a fetched page is being read on another thread: the page's links are
// taken as they were when the walk read each page at once, before it looked at the stop flag.
TEST_F(ParallelWalkTest, StopWhileAPageIsReadTakesItsLinksAsReadAtOnce) {
    MultiHostServer hosts(2);
    const std::string ok = hosts.origin(1) + "/ok";
    page(hosts.server(0), "/", "<a href='/large'>large</a><a href='" + ok + "'>ok</a>");
    // Large enough to be read on another thread. Its fetch waits for its check, which comes
    // after the start page's; with both slow, the start page is all shown when it comes, and its
    // outcome is shown while it is read.
    const std::string large = "<a href='" + ok + "'>again</a><a href='" + hosts.origin(1) +
                              "/new'>new</a><p>" + std::string(256 * 1024, 'x') + "</p>";
    hosts.server(0).Get("/large", [large](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(milliseconds(200));
        res.set_content(large, "text/html");
    });
    hosts.server(1).Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/html");
    });
    hosts.start();

    Crawl crawl;
    int oks = 0;
    crawl.events.on_line = [&](const std::string& line) {
        if (line == "    ✓ OK [200]" && ++oks == 2)
            crawl.crawler.load()->request_stop_at_next_look();
    };
    crawl.run(hosts.origin(0) + "/", settings_for(4, 0));

    const auto lines = crawl.events.lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5].first, "[2] " + hosts.origin(0) + "/large");
    EXPECT_EQ(lines[6].first, "    ✓ OK [200]");
    // The repeat of a link checked already is recorded; the new link's check was ended unfinished.
    ASSERT_EQ(crawl.results.external_count(), 2u);
    EXPECT_EQ(crawl.results.external().back().page, hosts.origin(0) + "/large");
    EXPECT_EQ(crawl.results.external().back().text, "again");
}

// A rate limit's wait holds its host, and only that host, in the parallel walk; both walks log
// the wait and the verdict alike.
TEST_F(ParallelWalkTest, RateLimitHoldsItsHostAndReadsAsInTurn) {
    MultiHostServer hosts(3);
    std::atomic<int> limited_hits{0};
    auto a = [&](int host, const std::string& path) {
        return "<a href='" + hosts.origin(host) + path + "'>x</a>";
    };
    page(hosts.server(0), "/", a(1, "/limited") + a(1, "/next") + a(2, "/other") + a(1, "/hour"));
    for (int host = 1; host <= 2; ++host) {
        hosts.server(host).Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
            if ((req.path == "/limited" && limited_hits++ == 0) || req.path == "/hour") {
                res.status = 429;
                res.set_header("Retry-After", req.path == "/hour" ? "3600" : "1");
            }
            res.set_content("", "text/html");
        });
    }
    hosts.start();
    auto crawl_with = [&](int parallel_hosts) {
        hosts.reset();
        limited_hits = 0;
        auto crawl = std::make_unique<Crawl>();
        crawl->run(hosts.origin(0) + "/", settings_for(parallel_hosts, 0));
        return crawl;
    };
    const auto in_turn = crawl_with(1);
    const std::vector<std::pair<std::string, LogTag>> checks = {
        {"    ⏳ Сервер просит подождать 1 с: " + hosts.origin(1) + "/limited", LogTag::warn},
        {"    ↗ [Внешняя] [200] " + hosts.origin(1) + "/limited", LogTag::external},
        {"    ↗ [Внешняя] [200] " + hosts.origin(1) + "/next", LogTag::external},
        {"    ↗ [Внешняя] [200] " + hosts.origin(2) + "/other", LogTag::external},
        {"    ✗ [Внешняя] [429] " + hosts.origin(1) +
             "/hour — Ограничение частоты запросов: сервер просит подождать 3600 с",
         LogTag::broken},
    };
    const auto lines = in_turn->events.lines();
    ASSERT_EQ(lines.size(), 4 + checks.size());
    EXPECT_EQ(std::vector(lines.begin() + 4, lines.end()), checks);
    ASSERT_EQ(in_turn->results.broken_count(), 1u);
    EXPECT_EQ(in_turn->results.broken().front().error,
              "Ограничение частоты запросов: сервер просит подождать 3600 с");

    const auto parallel = crawl_with(3);
    EXPECT_EQ(parallel->events.lines(), lines);
    EXPECT_EQ(parallel->results.broken(), in_turn->results.broken());
    std::optional<Clock::time_point> limited, next, other;
    for (const auto& arrival : hosts.arrivals()) {
        if (arrival.request == "HEAD /limited" && !limited) limited = arrival.at;
        if (arrival.request == "HEAD /next") next = arrival.at;
        if (arrival.request == "HEAD /other") other = arrival.at;
    }
    ASSERT_TRUE(limited && next && other);
    EXPECT_GE(*next - *limited, milliseconds(950)) << "the limited host's other check waits";
    EXPECT_LT(*other - *limited, milliseconds(500)) << "another host's does not";
}

// Stop ends a rate limit's wait at once; the answer the check had is its verdict.
TEST_F(ParallelWalkTest, StopEndsARateLimitsWait) {
    for (int parallel_hosts : {1, 3}) {
        MultiHostServer hosts(2);
        std::atomic<bool> limited{false};
        page(hosts.server(0), "/", "<a href='" + hosts.origin(1) + "/slow-down'>x</a>");
        hosts.server(1).Get(".*", [&](const httplib::Request&, httplib::Response& res) {
            res.status = 429;
            res.set_header("Retry-After", "20");
            limited = true;
        });
        hosts.start();
        Crawl crawl;
        std::thread worker(
            [&] { crawl.run(hosts.origin(0) + "/", settings_for(parallel_hosts, 0)); });
        while (!limited) std::this_thread::sleep_for(milliseconds(5));
        std::this_thread::sleep_for(milliseconds(200));
        const std::string wait_line =
            "    ⏳ Сервер просит подождать 20 с: " + hosts.origin(1) + "/slow-down";
        if (parallel_hosts == 1) {
            // One at a time the wait is shown as it begins, not only once it is over.
            const auto so_far = crawl.events.lines();
            EXPECT_EQ(so_far.size(), 5u);
            EXPECT_EQ(so_far.back(), std::pair(wait_line, LogTag::warn));
        }
        const Clock::time_point stopped_at = Clock::now();
        crawl.stop();
        worker.join();
        EXPECT_LT(Clock::now() - stopped_at, milliseconds(500)) << parallel_hosts;
        if (parallel_hosts > 1) continue;  // stopped in flight: not shown, as any check then
        const auto lines = crawl.events.lines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[4].first, wait_line);
        EXPECT_EQ(lines[5].first, "    ✗ [Внешняя] [429] " + hosts.origin(1) +
                                      "/slow-down — Ограничение частоты запросов: сервер "
                                      "просит подождать 20 с");
    }
}

TEST_F(ParallelWalkTest, OneAtATimeEachNewCheckWaitsTheDelayAndNothingElseDoes) {
    // The window's timing: the delay before each new link check, whichever host it goes to;
    // none before a page fetch, a repeated link, a redirect's next hop (also to a host asked a
    // moment ago) or the GET replacing a refused HEAD; stop pressed during a delay ends it, and
    // that check is not made.
    constexpr double DELAY = 0.4;
    const auto delay =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(DELAY));
    MultiHostServer hosts(3);
    auto a = [&](int host, const std::string& path) {
        return "<a href='" + hosts.origin(host) + path + "'>x</a>";
    };
    page(hosts.server(0), "/",
         a(1, "/a") + a(1, "/a") + "<a href='/p'>p</a>" + a(2, "/r") + a(1, "/head405"));
    page(hosts.server(0), "/p", a(1, "/a") + a(2, "/c") + a(2, "/d") + a(2, "/e"));
    const std::string target = hosts.origin(1) + "/b";
    for (int host = 1; host <= 2; ++host) {
        hosts.server(host).Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/r") {
                res.status = 302;
                res.set_header("Location", target);
            } else if (req.path == "/head405" && req.method == "HEAD") {
                res.status = 405;
            }
            res.set_content("", "text/html");
        });
    }
    hosts.start();
    Crawl crawl;
    std::thread stopper([&] {
        auto asked = [&](const std::string& request) {
            for (const MultiHostServer::Arrival& arrival : hosts.arrivals())
                if (arrival.request == request) return true;
            return false;
        };
        while (!asked("HEAD /c")) std::this_thread::sleep_for(milliseconds(2));
        // Halfway through the delay before /d.
        std::this_thread::sleep_for(delay / 2);
        crawl.stop();
    });
    crawl.run(hosts.origin(0) + "/", settings_for(1, DELAY));
    stopper.join();

    struct Step {
        std::string request;
        bool delayed;  // waits the delay after the request before it
    };
    const std::vector<Step> expected = {
        {"GET /", false},        {"HEAD /a", true},  {"HEAD /p", true},
        {"HEAD /r", true},       {"HEAD /b", false}, {"HEAD /head405", true},
        {"GET /head405", false}, {"GET /p", false},  {"HEAD /c", true},
    };
    const std::vector<MultiHostServer::Arrival> arrivals = hosts.arrivals();
    ASSERT_EQ(arrivals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(arrivals[i].request, expected[i].request) << i;
        if (i == 0) continue;
        const Clock::duration gap = arrivals[i].at - arrivals[i - 1].at;
        if (expected[i].delayed) {
            EXPECT_GE(gap, delay) << expected[i].request;
        } else {
            EXPECT_LT(gap, delay) << expected[i].request;
        }
    }
    EXPECT_EQ(hosts.most_at_once(), 1);
    EXPECT_EQ(crawl.results.external_count(), 6u);  // /a twice, /r, /head405, /a, /c
    EXPECT_EQ(crawl.results.pages_taken(), 2);
}

}  // namespace
}  // namespace tarvilon
