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
    LoopbackHttp site;
    site.server().Get("/", [&](const auto&, httplib::Response& res) {
        res.set_content("<a href='/next'>n</a><a href='" + silent.url("/") + "'>s</a>",
                        "text/html");
    });
    site.start();

    struct Case {
        const char* name;
        std::string start;
        double delay;
    };
    const std::vector<Case> cases = {
        {"page fetch that never answers", silent.url("/"), 0},
        {"connection that never completes", no_accept.url("/"), 0},
        {"delay before a check", site.url("/"), 60},
        {"link check that never answers", site.url("/"), 0},
    };
    for (int parallel_hosts : {1, 4}) {
        for (const Case& c : cases) {
            RunResults results;
            RecordingEvents events;
            CrawlSettings settings;
            settings.delay_seconds = c.delay;
            settings.timeout_seconds = 60;
            settings.parallel_hosts = parallel_hosts;
            Crawler crawler(results, events, settings);
            std::thread worker([&] { crawler._crawl(c.start); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::size_t lines_before = events.lines().size();
            const auto asked = Clock::now();
            crawler.abort();
            worker.join();
            EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1))
                << c.name << ", " << parallel_hosts << " at once";
            EXPECT_EQ(events.lines().size(), lines_before)
                << c.name << ", " << parallel_hosts << " at once: nothing after abort";
        }
    }
}

}  // namespace
}  // namespace tarvilon
