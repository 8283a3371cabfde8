// Aborting a crawl from another thread, as a closing window does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
                std::thread worker([&] { crawler._crawl(start); });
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

}  // namespace
}  // namespace tarvilon
