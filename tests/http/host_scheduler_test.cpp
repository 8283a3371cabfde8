// The per-host scheduler on a simulated clock: the slot cap, one request per host, the delay
// after each request to a host and after queueing, page fetches ahead of checks.
#include "http/host_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <vector>

namespace tarvilon {
namespace {

using Clock = HostScheduler::Clock;
using std::chrono::milliseconds;

// The tests write their times as offsets from this point. It lies an hour after the clock's epoch,
// so a default-constructed time_point is earlier than any of them.
const Clock::time_point T0 = Clock::time_point{} + std::chrono::hours(1);

TEST(PolitenessHost, IsTheHostNameWithoutUserPortOrCase) {
    // User information ends at the last @, so "a@b@host" gives "host". The colons inside brackets
    // belong to an IPv6 address; only one after the closing bracket starts a port.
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
    // This frees a slot and host a together. Checks 2 and 4 could both go now, and the lower
    // number wins.
    scheduler.finished(1, T0);
    EXPECT_EQ(scheduler.take(T0), 2u);
    EXPECT_EQ(scheduler.take(T0), std::nullopt);
    scheduler.finished(3, T0);
    EXPECT_EQ(scheduler.take(T0), 4u);
    scheduler.finished(2, T0);
    scheduler.finished(4, T0);
    EXPECT_TRUE(scheduler.empty());
}

TEST(HostScheduler, HeldJobKeepsItsSlotAndHoldsOnlyItsHost) {
    HostScheduler scheduler(2, milliseconds(10));
    scheduler.add_check(1, "a", T0);
    scheduler.add_check(2, "a", T0);
    scheduler.add_check(3, "b", T0);
    scheduler.add_fetch(4, "a");
    // At t both hosts' checks have waited out their 10 ms, so the next two takes show order alone:
    // fetch 4 passes check 1 on host a, and check 3 gets the second slot because a is then busy.
    const Clock::time_point t = T0 + milliseconds(10);
    EXPECT_EQ(scheduler.take(t), 4u);
    EXPECT_EQ(scheduler.take(t), 3u);
    scheduler.finished(4, t);
    scheduler.finished(3, t);
    EXPECT_EQ(scheduler.take(t + milliseconds(10)), 1u);
    // The server asks job 1 to wait 1 s: host a is held, host b not, and job 1 keeps a slot.
    scheduler.hold(1, t + milliseconds(20), t + milliseconds(1020));
    // Check 2 is long past its own delay but sits behind the hold, so the only time reported is
    // the end of job 1's wait.
    EXPECT_EQ(scheduler.next_ready(), t + milliseconds(1020));
    EXPECT_EQ(scheduler.take(t + milliseconds(500)), std::nullopt);
    scheduler.add_check(5, "b", t + milliseconds(500));
    scheduler.add_check(6, "c", t + milliseconds(500));
    // Host b last ended at t, but check 5 was queued at t + 500 ms; the later of the two counts,
    // so it is ready at t + 510 ms.
    EXPECT_EQ(scheduler.take(t + milliseconds(510)), 5u);
    EXPECT_EQ(scheduler.take(t + milliseconds(510)), std::nullopt) << "1 holds the other slot";
    // Check 6 has been ready since t + 510 ms and lacked only a slot, which this gives it.
    scheduler.finished(5, t + milliseconds(520));
    EXPECT_EQ(scheduler.take(t + milliseconds(530)), 6u);
    // Back first when the wait is over, then the host's other job after it.
    EXPECT_EQ(scheduler.take(t + milliseconds(1019)), std::nullopt);
    EXPECT_EQ(scheduler.take(t + milliseconds(1020)), 1u);
    scheduler.finished(1, t + milliseconds(1030));
    scheduler.finished(6, t + milliseconds(1030));
    // Host a's delay runs from the end of job 1 at 1030 ms, not from the hold, so check 2 has to
    // wait until 1040 ms.
    EXPECT_EQ(scheduler.take(t + milliseconds(1039)), std::nullopt);
    EXPECT_EQ(scheduler.take(t + milliseconds(1040)), 2u);
    scheduler.finished(2, t + milliseconds(1040));
    EXPECT_TRUE(scheduler.empty());
}

TEST(HostScheduler, HeldJobThatEndsWhileHeldFreesItsSlot) {
    HostScheduler scheduler(1, milliseconds(0));
    scheduler.add_check(1, "a", T0);
    scheduler.add_check(2, "b", T0);
    EXPECT_EQ(scheduler.take(T0), 1u);
    scheduler.hold(1, T0, T0 + std::chrono::seconds(20));
    // Host b is idle and check 2 has no delay to wait out; the held job's slot is all that stops
    // it.
    EXPECT_EQ(scheduler.take(T0), std::nullopt);
    scheduler.finished(1, T0 + milliseconds(5));  // a stop
    EXPECT_EQ(scheduler.take(T0 + milliseconds(5)), 2u);
    scheduler.finished(2, T0 + milliseconds(6));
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
    // Check 2 was queued at 0 ms and host a ended at 70 ms; the later time plus 50 ms makes it
    // ready at 120 ms.
    scheduler.finished(1, T0 + milliseconds(70));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(119)), std::nullopt);
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(120));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(120)), 2u);
}

// A job that ended without asking its host (a name known not to resolve) leaves the host's
// delay counting from its request before: the next check there goes at once.
TEST(HostScheduler, JobEndedUnaskedLeavesTheDelayWhereItWas) {
    HostScheduler scheduler(4, milliseconds(50));
    scheduler.add_fetch(1, "a");
    for (HostScheduler::Job job : {2, 3, 4}) scheduler.add_check(job, "a", T0);
    EXPECT_EQ(scheduler.take(T0), 1u);
    // This is the last real request to host a for a while: checks 2, 3 and 4 all become ready at
    // 10 + 50 = 60 ms.
    scheduler.finished(1, T0 + milliseconds(10));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(59)), std::nullopt);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(60)), 2u);
    // Had this counted as a request ending at 60 ms, check 3 would have to wait until 110 ms. It
    // must still free the host and the slot, or the take below would return nothing.
    scheduler.ended_unasked(2);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(60)), 3u);
    scheduler.ended_unasked(3);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(60)), 4u);
    scheduler.finished(4, T0 + milliseconds(70));
    scheduler.add_check(5, "a", T0 + milliseconds(70));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(119)), std::nullopt) << "4 asked";
    EXPECT_EQ(scheduler.take(T0 + milliseconds(120)), 5u);
    // Only job 5 is left: jobs ended unasked leave the running count just as finished ones do.
    EXPECT_EQ(scheduler.running(), 1);
}

TEST(HostScheduler, PageFetchGoesFirstWithoutDelayButNotBesideItsHostsCheck) {
    HostScheduler scheduler(1, milliseconds(50));
    scheduler.add_check(1, "site", T0);
    scheduler.add_check(2, "other", T0);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(50)), 1u);
    // The fetch is queued while check 1 is still at the same host, so it can start only once that
    // check has finished, and then without the 50 ms.
    scheduler.add_fetch(3, "site");
    scheduler.finished(1, T0 + milliseconds(60));
    // Check 2 has waited longer, but the crawl's next page goes first, at once.
    EXPECT_EQ(scheduler.take(T0 + milliseconds(60)), 3u);
    // Check 4 is queued at 60 ms and the fetch on its host ends at 65 ms, so it becomes ready at
    // 65 + 50 = 115 ms. Check 2, ready since 50 ms, gets the slot in between.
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
    // Check 2 goes for good, while job 1 still holds the slot; empty() stays false until that job
    // is finished.
    scheduler.drop_queued();
    EXPECT_FALSE(scheduler.empty());
    scheduler.finished(1, T0);
    EXPECT_TRUE(scheduler.empty());
    EXPECT_EQ(scheduler.take(T0), std::nullopt);
}

TEST(HostScheduler, MovedJobGivesItsHostUpAndWaitsForTheOtherOne) {
    HostScheduler scheduler(2, milliseconds(50));
    scheduler.add_check(1, "a", T0);
    scheduler.add_check(2, "b", T0);
    scheduler.add_check(3, "a", T0);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(50)), 1u);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(50)), 2u);
    // A move to the host the job is already at succeeds and does not restart anything: a's delay
    // is later counted from 60 ms, when job 1 really leaves, and not from 55 ms.
    EXPECT_TRUE(scheduler.move(1, "a", T0 + milliseconds(55))) << "same host";
    // 1 is redirected to b, which 2 holds: 1 gives a up and keeps its slot.
    EXPECT_FALSE(scheduler.move(1, "b", T0 + milliseconds(60)));
    EXPECT_EQ(scheduler.take(T0 + milliseconds(60)), std::nullopt) << "both slots held";
    // This frees one slot, which check 3 can use at 60 + 50 = 110 ms. Job 1 needs no free slot,
    // only host b, whose delay ends at 70 + 50 = 120 ms, so next_ready gives the earlier of the
    // two.
    scheduler.finished(2, T0 + milliseconds(70));
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(110)) << "3, a's delay after 1 left";
    EXPECT_EQ(scheduler.take(T0 + milliseconds(109)), std::nullopt);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(110)), 3u);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(119)), std::nullopt) << "b's delay after 2";
    EXPECT_EQ(scheduler.take(T0 + milliseconds(120)), 1u) << "back with its slot";
    // Job 1 was counted as running all through its wait, so handing it back does not raise the
    // count to three.
    EXPECT_EQ(scheduler.running(), 2);
    scheduler.finished(1, T0 + milliseconds(140));
    scheduler.finished(3, T0 + milliseconds(150));
    EXPECT_TRUE(scheduler.empty());
}

TEST(HostScheduler, JobWaitingAfterAMoveCanBeFinished) {
    HostScheduler scheduler(2, milliseconds(0));
    scheduler.add_check(1, "a", T0);
    scheduler.add_check(2, "b", T0);
    EXPECT_EQ(scheduler.take(T0), 1u);
    EXPECT_EQ(scheduler.take(T0), 2u);
    EXPECT_FALSE(scheduler.move(1, "b", T0));
    // The job is in b's queue at this moment and must leave it too; otherwise the last take would
    // hand out a job that has already ended.
    scheduler.finished(1, T0);  // stopped while waiting
    scheduler.finished(2, T0);
    EXPECT_TRUE(scheduler.empty());
    EXPECT_EQ(scheduler.take(T0), std::nullopt);
}

// One slot, a check a millisecond: the second check to h0 goes the moment h0's delay is over,
// ahead of the younger checks to the other hosts, which had all been ready for long.
TEST(HostScheduler, HostReadyAgainAfterItsDelayGoesAheadOfYoungerWork) {
    constexpr std::size_t JOBS = 2000;
    HostScheduler scheduler(1, milliseconds(10));
    scheduler.add_check(0, "h0", T0);
    scheduler.add_check(1, "h0", T0);
    for (std::size_t job = 2; job < JOBS; ++job)
        scheduler.add_check(job, "h" + std::to_string(job), T0);
    // Job 0 is taken at 10 ms and ends at 11 ms, so h0 is ready again at 21 ms. Jobs 2 to 11 fill
    // the takes at 11 to 20 ms, and job 1 comes next, ahead of job 12.
    std::vector<std::size_t> expected = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1};
    for (std::size_t job = 12; job < JOBS; ++job) expected.push_back(job);

    std::vector<std::size_t> taken;
    Clock::time_point now = T0 + milliseconds(10);
    while (std::optional<std::size_t> job = scheduler.take(now)) {
        taken.push_back(*job);
        EXPECT_EQ(scheduler.take(now), std::nullopt) << "the one slot is taken";
        EXPECT_EQ(scheduler.next_ready(), std::nullopt) << "all wait for the slot, not a time";
        // The clock moves before the job is finished, so each job lasts 1 ms and the next take
        // happens at the very moment the slot is freed.
        now += milliseconds(1);
        scheduler.finished(*job, now);
    }
    EXPECT_EQ(taken, expected);
    EXPECT_TRUE(scheduler.empty());
}

// Stopping with many hosts queued: the queued checks go, a job moved to a busy host keeps its
// slot and is handed back once that host has had its delay, and a host whose checks were
// dropped takes new ones as before.
TEST(HostScheduler, DropQueuedAmongManyHostsKeepsTheMovedJobAndLaterWork) {
    constexpr std::size_t JOBS = 500;
    HostScheduler scheduler(3, milliseconds(10));
    for (std::size_t job = 0; job < JOBS; ++job)
        scheduler.add_check(job, "h" + std::to_string(job), T0);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(10)), 0u);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(10)), 1u);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(10)), 2u);
    // Job 1 is still at h1, so job 0 gives h0 up, keeps its slot and waits in h1's queue, where
    // the drop below must leave it alone.
    EXPECT_FALSE(scheduler.move(0, "h1", T0 + milliseconds(12)));
    scheduler.drop_queued();
    EXPECT_EQ(scheduler.take(T0 + milliseconds(12)), std::nullopt);
    EXPECT_EQ(scheduler.running(), 3);

    // With job 1 gone, jobs 0 and 2 hold two of the three slots, which leaves one for the new
    // check at 30 ms.
    scheduler.finished(1, T0 + milliseconds(20));
    scheduler.add_check(JOBS, "h5", T0 + milliseconds(20));
    EXPECT_EQ(scheduler.next_ready(), T0 + milliseconds(30)) << "both: h1's delay, the new check's";
    EXPECT_EQ(scheduler.take(T0 + milliseconds(29)), std::nullopt);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(30)), 0u) << "the moved job first";
    EXPECT_EQ(scheduler.take(T0 + milliseconds(30)), JOBS);
    EXPECT_EQ(scheduler.take(T0 + milliseconds(100)), std::nullopt) << "the dropped stay dropped";
    scheduler.finished(0, T0 + milliseconds(31));
    scheduler.finished(2, T0 + milliseconds(31));
    scheduler.finished(JOBS, T0 + milliseconds(31));
    // Emptiness here also proves that the dropped checks are no longer counted as queued.
    EXPECT_TRUE(scheduler.empty());
    EXPECT_EQ(scheduler.next_ready(), std::nullopt);
}

// The rules applied the plain way, by looking at every host at each decision.
class PlainScheduler {
  public:
    PlainScheduler(int slots, Clock::duration delay) : _slots(slots), _delay(delay) {}

    // Checks join at the back, so those of one host leave in the order they came.
    void add_check(std::size_t job, const std::string& host, Clock::time_point now) {
        _hosts[host].queue.push_back({job, Kind::check, now});
        ++_queued;
    }
    void add_fetch(std::size_t job, const std::string& host) {
        auto& queue = _hosts[host].queue;
        // The fetch goes in before the first entry that is not a moved job, and so also ahead of
        // fetches already queued: fetches 5 and then 6 for one host leave it as 6, 5. Its empty
        // queued_at is never read, because a fetch has no delay to count.
        queue.insert(behind_moved(queue), {job, Kind::fetch, {}});
        ++_queued;
    }
    // Only the head of each host's queue competes. Among the ready heads the smallest pair of rank
    // and job number wins: fetch 9, as (1, 9), beats check 3, as (2, 3). Equal ranks go by job
    // number, which stands for age only as long as callers number jobs in queueing order.
    std::optional<std::size_t> take(Clock::time_point now) {
        std::string best;
        std::optional<std::pair<int, std::size_t>> best_order;
        for (auto& [name, host] : _hosts) {
            if (host.busy || host.queue.empty()) continue;
            const std::optional<Clock::time_point> ready = ready_at(host);
            if (!ready || *ready > now) continue;
            const Entry& head = host.queue.front();
            const std::pair<int, std::size_t> order(rank(head.kind), head.job);
            if (!best_order || order < *best_order) {
                best_order = order;
                best = name;
            }
        }
        if (!best_order) return std::nullopt;
        Host& host = _hosts[best];
        const Entry entry = host.queue.front();
        host.queue.pop_front();
        host.busy = true;
        // A moved job has held its slot since it was first taken and was never added to _queued
        // when it moved, so counting it again would upset both numbers.
        if (entry.kind != Kind::moved) {
            --_queued;
            ++_running;
        }
        _at[entry.job] = best;
        return entry.job;
    }
    // Returns true when the job may go on at once and false when it has to wait for take() to hand
    // it back. A job that is unknown or already waiting also gets false, and nothing changes.
    bool move(std::size_t job, const std::string& host, Clock::time_point now) {
        auto running = _at.find(job);
        if (running == _at.end() || !running->second) return false;
        if (*running->second == host) return true;
        // The old host is let go before the new one is looked at, so its delay starts now even if
        // the job then has to wait.
        release(*running->second, now);
        Host& next = _hosts[host];
        // Going on at once needs an idle host, nothing queued there and the delay over. With a
        // last end at 70 ms and a delay of 50 ms, a move at 120 ms passes and one at 119 ms waits.
        // If anything is queued the job waits too, and the next take decides.
        if (!next.busy && next.queue.empty() &&
            (!next.last_end || *next.last_end + _delay <= now)) {
            next.busy = true;
            running->second = host;
            return true;
        }
        next.queue.insert(behind_moved(next.queue), {job, Kind::moved, now});
        // An empty host marks the job as running but waiting. Neither counter changes, since it
        // keeps its slot.
        running->second.reset();
        return false;
    }
    void finished(std::size_t job, Clock::time_point now) {
        auto running = _at.find(job);
        if (running == _at.end()) return;
        // A job that is waiting has no host to release, so stopping it does not restart the delay
        // of the host it waited for.
        if (running->second) release(*running->second, now);
        // _at does not record which host a waiting job is queued at, so every queue is searched.
        // Without this, take() could hand out the finished job.
        for (auto& [name, host] : _hosts) {
            std::erase_if(host.queue,
                          [job](const Entry& e) { return e.kind == Kind::moved && e.job == job; });
        }
        _at.erase(running);
        --_running;
    }
    // The result may lie in the past, and is time_point::min() for a head that needs no delay. It
    // is empty when no passing of time alone would make a job ready: nothing is queued, the hosts
    // are busy or the slots are full.
    std::optional<Clock::time_point> next_ready() const {
        std::optional<Clock::time_point> earliest;
        for (const auto& [name, host] : _hosts) {
            if (host.busy || host.queue.empty()) continue;
            const std::optional<Clock::time_point> at = ready_at(host);
            if (at && (!earliest || *at < *earliest)) earliest = at;
        }
        return earliest;
    }
    // Moved entries stay because they belong to running jobs. The host records stay as well, so a
    // delay already counting still applies to checks added later.
    void drop_queued() {
        for (auto& [name, host] : _hosts)
            std::erase_if(host.queue, [](const Entry& e) { return e.kind != Kind::moved; });
        _queued = 0;
    }
    int running() const { return _running; }
    bool empty() const { return _running == 0 && _queued == 0; }
    // Running jobs that wait for their new host, and jobs running at a host.
    std::vector<std::size_t> waiting() const {
        std::vector<std::size_t> jobs;
        for (const auto& [job, host] : _at)
            if (!host) jobs.push_back(job);
        return jobs;
    }
    std::vector<std::size_t> at_a_host() const {
        std::vector<std::size_t> jobs;
        for (const auto& [job, host] : _at)
            if (host) jobs.push_back(job);
        return jobs;
    }

  private:
    enum class Kind { check, fetch, moved };
    struct Entry {
        std::size_t job;
        Kind kind;
        Clock::time_point queued_at;
    };
    struct Host {
        // Kept in the order moved jobs, fetches, checks; behind_moved relies on the moved ones
        // being in front.
        std::deque<Entry> queue;
        bool busy = false;
        // Empty until a job first leaves the host; until then no delay is owed to an earlier
        // request.
        std::optional<Clock::time_point> last_end;
    };
    static int rank(Kind kind) { return kind == Kind::moved ? 0 : kind == Kind::fetch ? 1 : 2; }
    static std::deque<Entry>::iterator behind_moved(std::deque<Entry>& queue) {
        return std::find_if(queue.begin(), queue.end(),
                            [](const Entry& e) { return e.kind != Kind::moved; });
    }
    // The queue must not be empty, which both callers check first. An empty result means that the
    // head needs a slot and none is free.
    std::optional<Clock::time_point> ready_at(const Host& host) const {
        const Entry& head = host.queue.front();
        // A moved job brings its own slot, so a full pool does not hold it back.
        if (head.kind != Kind::moved && _running >= _slots) return std::nullopt;
        if (head.kind == Kind::fetch) return Clock::time_point::min();
        if (head.kind == Kind::moved)
            return host.last_end ? *host.last_end + _delay : Clock::time_point::min();
        // A check waits from the later of its queueing and the host's last end: queued at 10 ms,
        // with a last end at 70 ms and a delay of 50 ms, it is ready at 120 ms.
        return (host.last_end ? std::max(head.queued_at, *host.last_end) : head.queued_at) + _delay;
    }
    void release(const std::string& name, Clock::time_point now) {
        Host& host = _hosts[name];
        host.busy = false;
        host.last_end = now;
    }

    int _slots;
    Clock::duration _delay;
    std::map<std::string, Host> _hosts;
    // Holds every running job, with its host, or with no host while it waits for one after a move.
    std::map<std::size_t, std::optional<std::string>> _at;
    int _running = 0;
    // Counts checks and fetches only; a moved job sits in a queue but counts as running.
    std::size_t _queued = 0;
};

// Random work over up to a thousand hosts, with moves, stops while jobs wait for a host and
// whole drops, given to the scheduler and to the plain rules alike: every decision the same.
TEST(HostScheduler, ManyHostsGetTheChoicesOfThePlainRules) {
    // The fixed seed gives the same sequence in each run, so a failure can be repeated from the
    // round and step in its trace.
    std::mt19937 random(29);
    for (int round = 0; round < 40; ++round) {
        // Every third round allows up to 64 slots and the others at most 4, so both plentiful and
        // scarce slots are met. The host count below likewise switches between up to 1000 and up
        // to 20.
        const int slots = 1 + static_cast<int>(random() % (round % 3 == 0 ? 64 : 4));
        const auto delay = milliseconds(random() % 20);
        const int host_count = 1 + static_cast<int>(random() % (round % 2 == 0 ? 1000 : 20));
        HostScheduler scheduler(slots, delay);
        PlainScheduler plain(slots, delay);
        auto some_host = [&] { return "h" + std::to_string(random() % host_count); };
        // The list must not be empty, since the remainder by zero is undefined; each branch that
        // calls this checks that first.
        auto some_of = [&](const std::vector<std::size_t>& jobs) {
            return jobs[random() % jobs.size()];
        };
        Clock::time_point now = T0;
        std::size_t next_job = 0;
        for (int step = 0; step < 2000; ++step) {
            SCOPED_TRACE("round " + std::to_string(round) + ", step " + std::to_string(step));
            // The draw sets the share of each action, but one whose branch has no job to act on
            // falls through to a later branch: 60 with no job at a host or waiting ends in the
            // drop.
            const auto what = random() % 100;
            if (what < 40) {
                const std::string host = some_host();
                if (random() % 10 == 0) {
                    scheduler.add_fetch(next_job, host);
                    plain.add_fetch(next_job, host);
                } else {
                    scheduler.add_check(next_job, host, now);
                    plain.add_check(next_job, host, now);
                }
                ++next_job;
            } else if (what < 55 && !plain.at_a_host().empty()) {
                const std::size_t job = some_of(plain.at_a_host());
                // Three moves in four aim at h0, so that jobs crowd there and several wait for the
                // same host. Some of them are already at h0, which covers the move that changes
                // nothing.
                const std::string host = random() % 4 == 0 ? some_host() : "h0";
                ASSERT_EQ(scheduler.move(job, host, now), plain.move(job, host, now));
            } else if (what < 85 && !plain.at_a_host().empty()) {
                const std::size_t job = some_of(plain.at_a_host());
                scheduler.finished(job, now);
                plain.finished(job, now);
            } else if (what < 90 && !plain.waiting().empty()) {
                const std::size_t job = some_of(plain.waiting());
                scheduler.finished(job, now);
                plain.finished(job, now);
            } else if (what < 91) {
                scheduler.drop_queued();
                plain.drop_queued();
            } else {
                // The step may be 0 ms and never goes back, so several actions often share one
                // moment.
                now += milliseconds(random() % 6);
            }
            ASSERT_EQ(scheduler.next_ready(), plain.next_ready());
            // Taking only about half of the time lets ready jobs pile up, so that the choice among
            // many hosts is put to the test. Once taking starts, it goes on until both schedulers
            // have nothing to give.
            if (random() % 2 == 0) {
                for (;;) {
                    const std::optional<std::size_t> taken = scheduler.take(now);
                    ASSERT_EQ(taken, plain.take(now));
                    if (!taken) break;
                }
                ASSERT_EQ(scheduler.next_ready(), plain.next_ready());
            }
            ASSERT_EQ(scheduler.running(), plain.running());
            ASSERT_EQ(scheduler.empty(), plain.empty());
        }
    }
}

// Random jobs over a few hosts with random durations, some redirected to another host on the
// way, driven like the transfer pool drives it: the cap holds at every moment, no slot idles
// while a job is ready, every job ends, and each host sees one job at a time with the delay
// before each check and each job moved in.
TEST(HostScheduler, RandomRunsKeepEveryRule) {
    std::mt19937 random(13);
    for (int round = 0; round < 300; ++round) {
        const int slots = 1 + static_cast<int>(random() % 5);
        const auto delay = milliseconds(random() % 30);
        const int host_count = 1 + static_cast<int>(random() % 7);
        HostScheduler scheduler(slots, delay);
        auto some_host = [&] { return "h" + std::to_string(random() % host_count); };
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
        // A job has an entry here from its first take until it is finished, even while waiting, so
        // the size of the map is the number of slots in use.
        struct Running {
            bool waiting = false;  // for its new host, after a move
            Clock::time_point until;
            // An index rather than a pointer, because the vector of stretches grows and may move
            // its elements.
            std::size_t stretch = 0;
        };
        std::map<std::size_t, Job> jobs;
        std::map<std::size_t, Running> running;
        std::vector<Stretch> stretches;
        Clock::time_point now = T0;
        std::size_t next_job = 0;
        int to_queue = 40;
        // The job's host must already be the new one when this is called, as it is copied into the
        // stretch. The end is left open until the stretch is over.
        auto begin_stretch = [&](std::size_t id, bool after_delay) {
            stretches.push_back({id, jobs.at(id).host, after_delay, now, {}});
            running[id] = Running{false, now + milliseconds(random() % 20), stretches.size() - 1};
        };
        for (int tick = 0; to_queue > 0 || !scheduler.empty(); ++tick) {
            // The loop ends only when the scheduler is empty, so a lost job would keep it going
            // for ever; this limit turns that into a failure.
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
                // A job that is already running can be handed out again only after a move that
                // made it wait. It then enters another host, so the delay must have passed even if
                // it began as a fetch.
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
            // The loop above stopped because take() had nothing to give. With a slot free, that is
            // right only if no job is ready yet.
            if (static_cast<int>(running.size()) < slots) {
                std::optional<Clock::time_point> ready = scheduler.next_ready();
                ASSERT_TRUE(!ready || *ready > now) << "round " << round;
            }
            // The clock moves before any stretch is ended, so even one drawn with 0 ms lasts at
            // least 1 ms and the starts on one host differ.
            now += milliseconds(1);
            for (auto it = running.begin(); it != running.end();) {
                auto& [id, run] = *it;
                if (run.waiting || run.until > now) {
                    ++it;
                    continue;
                }
                Job& job = jobs.at(id);
                stretches[run.stretch].end = now;
                if (job.moves_left > 0) {
                    --job.moves_left;
                    const std::string host = some_host();
                    // Compared before job.host is overwritten. A redirect within the same host
                    // goes on without a delay, so its stretch must not be checked for one.
                    const bool elsewhere = host != job.host;
                    job.host = host;
                    if (scheduler.move(id, host, now)) {
                        begin_stretch(id, elsewhere);
                    } else {
                        // The entry stays in the map, since the job keeps its slot; the loop skips
                        // it until take() hands it back.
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
        // From here on the recorded stretches are judged by themselves, without asking the
        // scheduler. The pointers stay valid because no more stretches are added.
        std::map<std::string, std::vector<const Stretch*>> by_host;
        for (const Stretch& stretch : stretches) {
            by_host[stretch.host].push_back(&stretch);
            const Job& job = jobs.at(stretch.job);
            // Fetches are left out, as they owe no delay after queueing. For a check the bound
            // holds at its first host and so at every later one.
            if (!job.fetch && stretch.after_delay) {
                EXPECT_GE(stretch.start, job.queued + delay);
            }
        }
        for (const auto& [id, job] : jobs) EXPECT_TRUE(job.done);
        for (auto& [host, list] : by_host) {
            std::sort(list.begin(), list.end(),
                      [](const Stretch* a, const Stretch* b) { return a->start < b->start; });
            for (std::size_t i = 1; i < list.size(); ++i) {
                EXPECT_GE(list[i]->start, list[i - 1]->end)
                    << "round " << round << ": two at once on " << host;
                // The delay is required between different jobs; two stretches in a row by the same
                // job are checked only for not overlapping.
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
