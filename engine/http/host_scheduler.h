#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvilon {

// The host a request counts against for politeness: the host name of a host part, without user
// information and port, ASCII letters lower-cased. "U@Example.org:8080" gives "example.org".
std::string politeness_host(std::string_view host_part);

// Decides which requests may start when several run at once: at most `slots` at a time, never
// two at once to the same host, and a check to a host only `delay` after the host's previous
// request ended (and `delay` after the check was queued, as a single worker sleeps before each
// check). A page fetch waits for no delay and goes ahead of its host's queued checks. A running
// job that must go on at another host (a redirect elsewhere) gives its host up and waits for the
// other one, holding its slot; it never holds two hosts, so no two jobs wait on each other.
// Pure bookkeeping: the caller owns the clock and the transfers; the `now` given to take()
// never goes back from one call to the next. One thread. Each call costs O(log hosts), but
// drop_queued(), which visits every host once.
class HostScheduler {
  public:
    using Clock = std::chrono::steady_clock;
    using Job = std::size_t;

    HostScheduler(int slots, Clock::duration delay);

    void add_check(Job job, const std::string& host, Clock::time_point now);
    void add_fetch(Job job, const std::string& host);

    // The next job that may start, or go on after move(), at `now`, marked running at its host:
    // moved jobs first, then page fetches, then the oldest job (smallest number).
    std::optional<Job> take(Clock::time_point now);
    // The running `job` goes on at `host` from `now`. True when it may at once (the same host,
    // or one that is free and has had its delay); otherwise its old host is free from `now` and
    // take() hands the job back when `host` is.
    bool move(Job job, const std::string& host, Clock::time_point now);
    // The running `job` must wait until `until` before it asks its host again (a rate limit),
    // and so does every other job for that host: it gives the host up from `now`, holding its
    // slot, and take() hands it back first once the host may be asked again.
    void hold(Job job, Clock::time_point now, Clock::time_point until);
    // The running (or waiting) `job` ended at `now`; its host's delay counts from here.
    void finished(Job job, Clock::time_point now);
    // The running `job` ended without asking its host (answered from what the run knows): the
    // host's delay still counts from its request before.
    void ended_unasked(Job job);

    // The earliest moment a waiting job could be taken, when one waits for time alone.
    std::optional<Clock::time_point> next_ready() const;
    // Drops every queued job; running ones stay running until finished().
    void drop_queued();

    int running() const { return _running; }
    bool empty() const { return _running == 0 && _queued == 0; }

  private:
    enum class Kind { check, fetch, moved };
    struct Entry {
        Job job;
        Kind kind;
        Clock::time_point queued_at;
    };
    using HostId = std::size_t;
    // The order among jobs that may go: the rank of their kind, then the job number.
    using Order = std::pair<int, Job>;
    // Where a free host with work queued is filed: by the moment its first job may go.
    struct Filing {
        bool moved = false;  // which lane: its first job is a moved one
        Clock::time_point ready;
        Order order;
    };
    struct Host {
        std::deque<Entry> queue;  // moved jobs first, then fetches and checks
        bool busy = false;
        std::optional<Clock::time_point> last_end;
        Clock::time_point held_until = Clock::time_point::min();  // asked to wait until then
        std::optional<Filing> filed;                              // while free with work queued
    };
    // Free hosts with work queued, by the moment their first job may go until take() sees that
    // moment pass, then by that job's order. Jobs moved in hold a slot and have a lane of their
    // own: they may go when every slot is taken, the others not.
    class Lane {
      public:
        void add(HostId host, const Filing& filing);
        void remove(HostId host, const Filing& filing);
        void pass(Clock::time_point now);  // files the hosts whose moment has come as due
        std::optional<HostId> first_due() const;
        std::optional<Clock::time_point> earliest() const;

      private:
        std::map<std::pair<Clock::time_point, HostId>, Order> _waiting;
        // The due ones' moments: next_ready() gives them too, once a slot is free again.
        std::set<std::pair<Clock::time_point, HostId>> _due_moments;
        std::map<Order, HostId> _due;
    };
    struct Running {
        HostId host;
        bool waiting = false;  // moved, and waiting for `host`
    };

    HostId host_id(const std::string& host);
    // Files `host` afresh after its queue, its state or its last request changed.
    void refile(HostId host);
    // Frees `host`; its delay counts from `now`, or, when none, from its request before.
    void release(HostId host, std::optional<Clock::time_point> now);
    void end(Job job, std::optional<Clock::time_point> now);

    int _slots;
    Clock::duration _delay;
    std::vector<Host> _hosts;
    std::unordered_map<std::string, HostId> _host_ids;
    Lane _moved_lane;
    Lane _queued_lane;
    std::unordered_map<Job, Running> _running_hosts;
    int _running = 0;
    std::size_t _queued = 0;  // checks and fetches not yet taken
};

}  // namespace tarvilon
