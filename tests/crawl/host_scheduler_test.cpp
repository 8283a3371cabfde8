// The per-host scheduler on a simulated clock: the slot cap, one request per host, the delay
// after each request to a host and after queueing, page fetches ahead of checks.
#include "http/host_scheduler.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace tarvilon {
namespace {

using Clock = HostScheduler::Clock;
using std::chrono::milliseconds;

// An hour past the clock's epoch, so the simulated moments stay clear of a default-constructed
// time_point. The tests add milliseconds to it by hand and never read the real clock.
const Clock::time_point T0 = Clock::time_point{} + std::chrono::hours(1);

// The user part ends at the last @, so "a@b@host" gives "host". A port is cut without touching the
// colons inside an IPv6 literal, whose brackets stay.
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

// With no delay, only the slot cap and a busy host can hold a job back. Job 2 is passed over in
// favour of the later job 3, since a blocked host must not stall the other hosts' jobs.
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

// Four slots for three jobs keep the cap out of play, so each wait comes from the delay alone.
TEST(HostScheduler, ChecksWaitTheDelayAfterQueueingAndAfterTheHostsLastRequest) {
    HostScheduler scheduler(4, milliseconds(50));
    scheduler.add_check(1, "a", T0);
    scheduler.add_check(2, "a", T0);
    scheduler.add_check(3, "b", T0 + milliseconds(10));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(49)), std::nullopt);
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(50));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(50)), 1u);
    // Job 2 has waited its 50 ms as well, but its host is busy until job 1 ends, at a time the
    // scheduler can't know. The answer is therefore b's 10 + 50 = 60.
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(60)) << "b; a is busy";
    EXPECT_EQ(scheduler.take(T0 + milliseconds(60)), 3u);
    scheduler.finished(1, T0 + milliseconds(70));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(119)), std::nullopt);
    // By its queueing alone job 2 was ready at 50. Its host's last request ended at 70, and the
    // later limit wins: 70 + 50 = 120.
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(120));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(120)), 2u);
}

// A single slot makes the two kinds of job compete for it, so the order of the takes shows the
// priority.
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
    // Check 4 was queued at 60, which alone would allow 110. The fetch on the same host ended at
    // 65, which moves it to 115.
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(115)) << "the fetch's end counts";
}

// After the drop the scheduler is not empty until the running job is reported finished, so a
// caller still owes finished() for each job it took.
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

// A result of true from move() means the job may go on at once. False means that it has left its
// old host and must be handed out by take() again before it goes on.
TEST(HostScheduler, MovedJobGivesItsHostUpAndWaitsForTheOtherOne) {
    HostScheduler scheduler(2, milliseconds(50));
    scheduler.add_check(1, "a", T0);
    scheduler.add_check(2, "b", T0);
    scheduler.add_check(3, "a", T0);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(50)), 1u);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(50)), 2u);
    EXPECT_TRUE(scheduler.move(1, "a", T0 + milliseconds(55))) << "same host";
    // 1 is redirected to b, which 2 holds: 1 gives a up and keeps its slot.
    EXPECT_FALSE(scheduler.move(1, "b", T0 + milliseconds(60)));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(60)), std::nullopt) << "both slots held";
    scheduler.finished(2, T0 + milliseconds(70));
    // Job 1 left a at 60, so a's delay runs from there and not from the end of job 1: 60 + 50 =
    // 110.
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(110)) << "3, a's delay after 1 left";
    EXPECT_EQ(scheduler.take(T0 + milliseconds(109)), std::nullopt);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(110)), 3u);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(119)), std::nullopt) << "b's delay after 2";
    // Job 3 took the slot that job 2 freed, so both are in use here. Job 1 can still be taken
    // because it never gave its own up; it waited only for b, free from 70 + 50 = 120.
    EXPECT_EQ(scheduler.take(T0 + milliseconds(120)), 1u) << "back with its slot";
    EXPECT_EQ(scheduler.running(), 2);
    scheduler.finished(1, T0 + milliseconds(140));
    scheduler.finished(3, T0 + milliseconds(150));
    EXPECT_TRUE(scheduler.empty());
}

// A job may end between a false move() and the take() that would resume it. The last take() shows
// that no trace of it is left in b's queue, even after b becomes free.
TEST(HostScheduler, JobWaitingAfterAMoveCanBeFinished) {
    HostScheduler scheduler(2, milliseconds(0));
    scheduler.add_check(1, "a", T0);
    scheduler.add_check(2, "b", T0);
    EXPECT_EQ(scheduler.take(T0), 1u);
    EXPECT_EQ(scheduler.take(T0), 2u);
    EXPECT_FALSE(scheduler.move(1, "b", T0));
    scheduler.finished(1, T0);  // stopped while waiting
    scheduler.finished(2, T0);
    EXPECT_TRUE(scheduler.empty());
    EXPECT_EQ(scheduler.take(T0), std::nullopt);
}

// Random jobs over a few hosts with random durations, some redirected to another host on the
// way, driven like the transfer pool drives it: the cap holds at every moment, no slot idles
// while a job is ready, every job ends, and each host sees one job at a time with the delay
// before each check and each job moved in.
TEST(HostScheduler, RandomRunsKeepEveryRule) {
    // The seed is fixed and the standard defines this generator's output, so a failing round comes
    // back on the next run.
    std::mt19937 random(13);
    for (int round = 0; round < 300; ++round) {
        // One to five slots against one to seven hosts: in some rounds the slots are the scarce
        // thing, in others the hosts.
        const int slots = 1 + static_cast<int>(random() % 5);
        const auto delay = milliseconds(random() % 30);
        const int host_count = 1 + static_cast<int>(random() % 7);
        HostScheduler scheduler(slots, delay);
        auto some_host = [&] { return "h" + std::to_string(random() % host_count); };
        // The test's own record of a job, kept after the job ends so that the rules can be checked
        // against it once the round is over.
        struct Job {
            std::string host;  // where it is queued, then where it goes on
            bool fetch = false;
            Clock::time_point queued;
            bool started = false;
            bool done = false;
            int moves_left = 0;
        };
        // One stretch of a job's work at one host.
        struct Stretch {
            std::size_t job;
            std::string host;
            bool after_delay;  // a check's start, or a move in from another host
            Clock::time_point start;
            Clock::time_point end;
        };
        // One entry for each slot in use. A moved job that waits keeps its entry, as it keeps its
        // slot, which lets the size of the map be compared with the cap.
        struct Running {
            bool waiting = false;  // for its new host, after a move
            Clock::time_point until;
            // An index and not a pointer, because the vector of stretches reallocates as it grows.
            std::size_t stretch = 0;
        };
        std::map<std::size_t, Job> jobs;
        std::map<std::size_t, Running> running;
        std::vector<Stretch> stretches;
        Clock::time_point now = T0;
        std::size_t next_job = 0;
        int to_queue = 40;
        // Reads the host from the job's record, so a move must store the new host there first. A
        // drawn duration of 0 still lasts one tick, as the clock advances before ends are looked
        // for.
        auto begin_stretch = [&](std::size_t id, bool after_delay) {
            stretches.push_back({id, jobs.at(id).host, after_delay, now, {}});
            running[id] = Running{false, now + milliseconds(random() % 20), stretches.size() - 1};
        };
        for (int tick = 0; to_queue > 0 || !scheduler.empty(); ++tick) {
            // Turns a job that is never handed out into a failure instead of an endless loop.
            ASSERT_LT(tick, 100000) << "round " << round << ": a job never ended";
            if (to_queue > 0 && random() % 3 == 0) {
                Job job{some_host(), random() % 8 == 0,
                        now,         false,
                        false,       static_cast<int>(random() % 3)};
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
                // An id that is already running can only be a moved job coming back for its new
                // host. Any other id must be one that was never started.
                if (auto it = running.find(*id); it != running.end()) {
                    ASSERT_TRUE(it->second.waiting);
                    begin_stretch(*id, true);
                } else {
                    ASSERT_FALSE(job.started);
                    job.started = true;
                    begin_stretch(*id, !job.fetch);
                }
                ASSERT_LE(static_cast<int>(running.size()), slots);
            }
            // The loop above took all it could, so with a free slot nothing may be ready now or
            // earlier. With the slots full, a ready job may rightly be waiting, so nothing is
            // asked then.
            if (static_cast<int>(running.size()) < slots) {
                std::optional<Clock::time_point> ready = scheduler.next_ready();
                ASSERT_TRUE(!ready || *ready > now) << "round " << round;
            }
            now += milliseconds(1);
            for (auto it = running.begin(); it != running.end();) {
                auto& [id, run] = *it;
                if (run.waiting || run.until > now) {
                    ++it;
                    continue;
                }
                Job& job = jobs.at(id);
                // Closed before the move, so that the time at the old host ends here even if the
                // job goes on at once.
                stretches[run.stretch].end = now;
                if (job.moves_left > 0) {
                    --job.moves_left;
                    // The draw may give the same host again. Such a move needs no delay, which is
                    // what elsewhere records.
                    const std::string host = some_host();
                    const bool elsewhere = host != job.host;
                    job.host = host;
                    if (scheduler.move(id, host, now)) {
                        begin_stretch(id, elsewhere);
                    } else {
                        // Keeps the entry from ending again, since its until has already passed.
                        // begin_stretch() replaces the whole entry when take() returns the job.
                        run.waiting = true;
                    }
                    ++it;
                    continue;
                }
                job.done = true;
                scheduler.finished(id, now);
                it = running.erase(it);
            }
        }
        std::map<std::string, std::vector<const Stretch*>> by_host;
        for (const Stretch& stretch : stretches) {
            by_host[stretch.host].push_back(&stretch);
            const Job& job = jobs.at(stretch.job);
            if (!job.fetch && stretch.after_delay) {
                EXPECT_GE(stretch.start, job.queued + delay);
            }
        }
        for (const auto& [id, job] : jobs) EXPECT_TRUE(job.done);
        for (auto& [host, list] : by_host) {
            // Each stretch lasts at least a millisecond, so two with the same start on one host
            // would already overlap and fail below.
            std::sort(list.begin(), list.end(),
                      [](const Stretch* a, const Stretch* b) { return a->start < b->start; });
            for (std::size_t i = 1; i < list.size(); ++i) {
                EXPECT_GE(list[i]->start, list[i - 1]->end)
                    << "round " << round << ": two at once on " << host;
                // A job that comes back to a host with no other job in between is not held to the
                // delay here.
                if (list[i]->after_delay && list[i]->job != list[i - 1]->job) {
                    EXPECT_GE(list[i]->start, list[i - 1]->end + delay)
                        << "round " << round << " on " << host;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarvilon
