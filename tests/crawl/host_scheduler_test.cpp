// The per-host scheduler on a simulated clock: the slot cap, one request per host, the delay
// after each request to a host and after queueing, page fetches ahead of checks.
#include "host_scheduler.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace tarvilon {
namespace {

using Clock = HostScheduler::Clock;
using std::chrono::milliseconds;

const Clock::time_point T0 = Clock::time_point{} + std::chrono::hours(1);

TEST(PolitenessHost, IsTheHostNameWithoutUserPortOrCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"example.org", "example.org"},
        {"Example.ORG", "example.org"},
        {"example.org:8080", "example.org"},
        {"user:pw@Example.org:81", "example.org"},
        {"a@b@host", "host"},
        {"[::1]:8080", "[::1]"},
        {"[FE80::1]", "[fe80::1]"},
        {"пример.рф", "пример.рф"},  // only ASCII letters fold
        {"", ""},
    };
    for (const auto& [host_part, host] : cases) EXPECT_EQ(politeness_host(host_part), host);
}

TEST(HostScheduler, TakesAtMostTheSlotsAndOneJobPerHost) {
    HostScheduler scheduler(2, milliseconds(0));
    scheduler.add_check(1, "a", T0);
    scheduler.add_check(2, "a", T0);
    scheduler.add_check(3, "b", T0);
    scheduler.add_check(4, "c", T0);
    EXPECT_EQ(scheduler.take(T0), 1u);
    EXPECT_EQ(scheduler.take(T0), 3u);  // 2 waits for host a
    EXPECT_EQ(scheduler.take(T0), std::nullopt) << "both slots busy";
    scheduler.finished(1, T0);
    EXPECT_EQ(scheduler.take(T0), 2u);
    EXPECT_EQ(scheduler.take(T0), std::nullopt);
    scheduler.finished(3, T0);
    EXPECT_EQ(scheduler.take(T0), 4u);
    scheduler.finished(2, T0);
    scheduler.finished(4, T0);
    EXPECT_TRUE(scheduler.empty());
}

TEST(HostScheduler, ChecksWaitTheDelayAfterQueueingAndAfterTheHostsLastRequest) {
    HostScheduler scheduler(4, milliseconds(50));
    scheduler.add_check(1, "a", T0);
    scheduler.add_check(2, "a", T0);
    scheduler.add_check(3, "b", T0 + milliseconds(10));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(49)), std::nullopt);
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(50));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(50)), 1u);
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(60)) << "b; a is busy";
    EXPECT_EQ(scheduler.take(T0 + milliseconds(60)), 3u);
    scheduler.finished(1, T0 + milliseconds(70));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(119)), std::nullopt);
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(120));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(120)), 2u);
}

TEST(HostScheduler, PageFetchGoesFirstWithoutDelayButNotBesideItsHostsCheck) {
    HostScheduler scheduler(1, milliseconds(50));
    scheduler.add_check(1, "site", T0);
    scheduler.add_check(2, "other", T0);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(50)), 1u);
    scheduler.add_fetch(3, "site");
    scheduler.finished(1, T0 + milliseconds(60));
    // Check 2 has waited longer, but the crawl's next page goes first, at once.
    EXPECT_EQ(scheduler.take(T0 + milliseconds(60)), 3u);
    scheduler.add_check(4, "site", T0 + milliseconds(60));
    scheduler.finished(3, T0 + milliseconds(65));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(65)), 2u);
    scheduler.finished(2, T0 + milliseconds(66));
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(115)) << "the fetch's end counts";
}

TEST(HostScheduler, DropQueuedKeepsRunningJobs) {
    HostScheduler scheduler(1, milliseconds(0));
    scheduler.add_check(1, "a", T0);
    scheduler.add_check(2, "b", T0);
    EXPECT_EQ(scheduler.take(T0), 1u);
    scheduler.drop_queued();
    EXPECT_FALSE(scheduler.empty());
    scheduler.finished(1, T0);
    EXPECT_TRUE(scheduler.empty());
    EXPECT_EQ(scheduler.take(T0), std::nullopt);
}

// Random jobs over a few hosts with random durations, driven like the transfer pool drives it:
// every rule holds at every moment, and no slot idles while a job is ready.
TEST(HostScheduler, RandomRunsKeepEveryRule) {
    std::mt19937 random(13);
    for (int round = 0; round < 200; ++round) {
        const int slots = 1 + static_cast<int>(random() % 5);
        const auto delay = milliseconds(random() % 30);
        const int host_count = 1 + static_cast<int>(random() % 7);
        HostScheduler scheduler(slots, delay);
        struct Job {
            std::string host;
            bool fetch = false;
            Clock::time_point queued;
            Clock::time_point start;
            Clock::time_point end;
            bool started = false;
        };
        std::map<std::size_t, Job> jobs;
        std::map<std::size_t, Clock::time_point> running;  // job -> end
        Clock::time_point now = T0;
        std::size_t next_job = 0;
        int to_queue = 40;
        while (to_queue > 0 || !scheduler.empty()) {
            if (to_queue > 0 && random() % 3 == 0) {
                Job job{"h" + std::to_string(random() % host_count),
                        random() % 8 == 0,
                        now,
                        {},
                        {},
                        false};
                if (job.fetch) {
                    scheduler.add_fetch(next_job, job.host);
                } else {
                    scheduler.add_check(next_job, job.host, now);
                }
                jobs[next_job++] = job;
                --to_queue;
            }
            while (std::optional<std::size_t> id = scheduler.take(now)) {
                Job& job = jobs.at(*id);
                ASSERT_FALSE(job.started);
                job.started = true;
                job.start = now;
                running[*id] = now + milliseconds(random() % 20);
                ASSERT_LE(static_cast<int>(running.size()), slots);
            }
            // Work-conserving: with a slot free, nothing queued is ready now.
            if (static_cast<int>(running.size()) < slots) {
                std::optional<Clock::time_point> ready = scheduler.next_ready();
                ASSERT_TRUE(!ready || *ready > now) << "round " << round;
            }
            now += milliseconds(1);
            for (auto it = running.begin(); it != running.end();) {
                if (it->second <= now) {
                    jobs.at(it->first).end = now;
                    scheduler.finished(it->first, now);
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
        }
        std::map<std::string, std::vector<const Job*>> by_host;
        for (const auto& [id, job] : jobs) {
            ASSERT_TRUE(job.started);
            by_host[job.host].push_back(&job);
            if (!job.fetch) {
                EXPECT_GE(job.start, job.queued + delay);
            }
        }
        for (auto& [host, list] : by_host) {
            std::sort(list.begin(), list.end(),
                      [](const Job* a, const Job* b) { return a->start < b->start; });
            for (std::size_t i = 1; i < list.size(); ++i) {
                EXPECT_GE(list[i]->start, list[i - 1]->end) << "two at once on " << host;
                if (!list[i]->fetch) {
                    EXPECT_GE(list[i]->start, list[i - 1]->end + delay);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarvilon
