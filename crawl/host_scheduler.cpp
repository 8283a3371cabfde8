/*
 * Hands out queued jobs so that a host runs at most one at a time, its checks keep a delay, and
 * the total stays within the slots. take() starts the best ready job, and finished() must follow
 * to free its host and slot. When take() gives nothing, next_ready() tells when waiting may help.
 * Nothing here locks.
 */
#include "host_scheduler.h"

#include <algorithm>

namespace tarvilon {

std::string politeness_host(std::string_view host_part) {
    if (std::size_t at = host_part.rfind('@'); at != std::string_view::npos)
        host_part.remove_prefix(at + 1);
    if (host_part.starts_with('[')) {
        if (std::size_t close = host_part.find(']'); close != std::string_view::npos)
            host_part = host_part.substr(0, close + 1);
    } else if (std::size_t colon = host_part.find(':'); colon != std::string_view::npos) {
        host_part = host_part.substr(0, colon);
    }
    std::string host(host_part);
    for (char& c : host) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return host;
}

HostScheduler::HostScheduler(int slots, Clock::duration delay)
    : slots_(std::max(slots, 1)), delay_(delay) {}

void HostScheduler::add_check(Job job, const std::string& host, Clock::time_point now) {
    hosts_[host].queue.push_back(Entry{job, false, now});
    ++queued_;
}

// Goes to the front, ahead of the host's waiting checks.
void HostScheduler::add_fetch(Job job, const std::string& host) {
    hosts_[host].queue.push_front(Entry{job, true, Clock::time_point{}});
    ++queued_;
}

// The queue must not be empty. A check queued at 10 s on a host last busy until 12 s, with a 1 s
// delay, is ready at 13 s; a fetch is ready at once.
HostScheduler::Clock::time_point HostScheduler::ready_at(const Host& host) const {
    const Entry& head = host.queue.front();
    if (head.fetch) return Clock::time_point::min();
    const Clock::time_point after =
        host.last_end ? std::max(head.queued_at, *host.last_end) : head.queued_at;
    return after + delay_;
}

std::optional<HostScheduler::Job> HostScheduler::take(Clock::time_point now) {
    if (running_ >= slots_ || queued_ == 0) return std::nullopt;
    Host* best = nullptr;
    const std::string* best_name = nullptr;
    for (auto& [name, host] : hosts_) {
        if (host.busy || host.queue.empty() || ready_at(host) > now) continue;
        const Entry& head = host.queue.front();
        // A fetch beats a check; between equals the lower job number wins, whatever the map's
        // order.
        if (!best || (head.fetch && !best->queue.front().fetch) ||
            (head.fetch == best->queue.front().fetch && head.job < best->queue.front().job)) {
            best = &host;
            best_name = &name;
        }
    }
    if (!best) return std::nullopt;
    const Job job = best->queue.front().job;
    best->queue.pop_front();
    best->busy = true;
    --queued_;
    ++running_;
    running_hosts_.emplace(job, *best_name);
    return job;
}

void HostScheduler::finished(Job job, Clock::time_point now) {
    auto running = running_hosts_.find(job);
    // An unknown or already finished job is ignored, so running_ is not lowered twice.
    if (running == running_hosts_.end()) return;
    Host& host = hosts_[running->second];
    host.busy = false;
    host.last_end = now;
    running_hosts_.erase(running);
    --running_;
}

// The time may lie in the past, and the slot limit is not considered. Empty means no idle host has
// work.
std::optional<HostScheduler::Clock::time_point> HostScheduler::next_ready() const {
    std::optional<Clock::time_point> earliest;
    for (const auto& [name, host] : hosts_) {
        if (host.busy || host.queue.empty()) continue;
        const Clock::time_point at = ready_at(host);
        if (!earliest || at < *earliest) earliest = at;
    }
    return earliest;
}

// Running jobs are untouched and still need finished().
void HostScheduler::drop_queued() {
    for (auto& [name, host] : hosts_) host.queue.clear();
    queued_ = 0;
}

}  // namespace tarvilon
