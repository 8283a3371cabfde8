#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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
// Pure bookkeeping: the caller owns the clock and the transfers. One thread.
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
    // The running (or waiting) `job` ended at `now`; its host's delay counts from here.
    void finished(Job job, Clock::time_point now);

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
    struct Host {
        std::deque<Entry> queue;
        bool busy = false;
        std::optional<Clock::time_point> last_end;
    };

    // When the head of `host`'s queue may go, or nothing when it waits for a free slot.
    std::optional<Clock::time_point> ready_at(const Host& host) const;
    void release(const std::string& host, Clock::time_point now);

    int _slots;
    Clock::duration _delay;
    std::unordered_map<std::string, Host> _hosts;
    // Running jobs and their host; none while a moved job waits for its new one.
    std::unordered_map<Job, std::optional<std::string>> _running_hosts;
    int _running = 0;
    std::size_t _queued = 0;  // checks and fetches not yet taken
};

}  // namespace tarvilon
