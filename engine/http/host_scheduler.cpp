#include "http/host_scheduler.h"

#include <algorithm>

#include "base/ascii_text.h"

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
    for (char& c : host) c = ascii_lower(c);
    return host;
}

HostScheduler::HostScheduler(int slots, Clock::duration delay)
    : _slots(std::max(slots, 1)), _delay(delay) {}

void HostScheduler::add_check(Job job, const std::string& host, Clock::time_point now) {
    _hosts[host].queue.push_back(Entry{job, Kind::check, now});
    ++_queued;
}

void HostScheduler::add_fetch(Job job, const std::string& host) {
    std::deque<Entry>& queue = _hosts[host].queue;
    // Behind jobs already moved here: they hold slots.
    auto at = std::find_if(queue.begin(), queue.end(),
                           [](const Entry& entry) { return entry.kind != Kind::moved; });
    queue.insert(at, Entry{job, Kind::fetch, Clock::time_point{}});
    ++_queued;
}

std::optional<HostScheduler::Clock::time_point> HostScheduler::ready_at(const Host& host) const {
    const Entry& head = host.queue.front();
    if (head.kind != Kind::moved && _running >= _slots) return std::nullopt;
    switch (head.kind) {
        case Kind::fetch:
            return Clock::time_point::min();
        case Kind::moved:
            return host.last_end ? *host.last_end + _delay : Clock::time_point::min();
        case Kind::check:
            break;
    }
    const Clock::time_point after =
        host.last_end ? std::max(head.queued_at, *host.last_end) : head.queued_at;
    return after + _delay;
}

std::optional<HostScheduler::Job> HostScheduler::take(Clock::time_point now) {
    auto rank = [](Kind kind) { return kind == Kind::moved ? 0 : kind == Kind::fetch ? 1 : 2; };
    Host* best = nullptr;
    const std::string* best_name = nullptr;
    for (auto& [name, host] : _hosts) {
        if (host.busy || host.queue.empty()) continue;
        const std::optional<Clock::time_point> ready = ready_at(host);
        if (!ready || *ready > now) continue;
        const Entry& head = host.queue.front();
        if (best) {
            const Entry& other = best->queue.front();
            if (rank(head.kind) > rank(other.kind) ||
                (rank(head.kind) == rank(other.kind) && head.job > other.job))
                continue;
        }
        best = &host;
        best_name = &name;
    }
    if (!best) return std::nullopt;
    const Entry entry = best->queue.front();
    best->queue.pop_front();
    best->busy = true;
    if (entry.kind != Kind::moved) {
        --_queued;
        ++_running;
    }
    _running_hosts[entry.job] = *best_name;
    return entry.job;
}

void HostScheduler::release(const std::string& host, Clock::time_point now) {
    Host& freed = _hosts[host];
    freed.busy = false;
    freed.last_end = now;
}

bool HostScheduler::move(Job job, const std::string& host, Clock::time_point now) {
    auto running = _running_hosts.find(job);
    if (running == _running_hosts.end() || !running->second) return false;
    if (*running->second == host) return true;
    release(*running->second, now);
    Host& next = _hosts[host];
    if (!next.busy && next.queue.empty() && (!next.last_end || *next.last_end + _delay <= now)) {
        next.busy = true;
        running->second = host;
        return true;
    }
    auto at = std::find_if(next.queue.begin(), next.queue.end(),
                           [](const Entry& entry) { return entry.kind != Kind::moved; });
    next.queue.insert(at, Entry{job, Kind::moved, now});
    running->second.reset();
    return false;
}

void HostScheduler::finished(Job job, Clock::time_point now) {
    auto running = _running_hosts.find(job);
    if (running == _running_hosts.end()) return;
    if (running->second) {
        release(*running->second, now);
    } else {
        // Still waiting for its new host: no longer.
        for (auto& [name, host] : _hosts) {
            std::erase_if(host.queue, [job](const Entry& entry) {
                return entry.kind == Kind::moved && entry.job == job;
            });
        }
    }
    _running_hosts.erase(running);
    --_running;
}

std::optional<HostScheduler::Clock::time_point> HostScheduler::next_ready() const {
    std::optional<Clock::time_point> earliest;
    for (const auto& [name, host] : _hosts) {
        if (host.busy || host.queue.empty()) continue;
        const std::optional<Clock::time_point> at = ready_at(host);
        if (at && (!earliest || *at < *earliest)) earliest = at;
    }
    return earliest;
}

void HostScheduler::drop_queued() {
    for (auto& [name, host] : _hosts) {
        std::erase_if(host.queue, [](const Entry& entry) { return entry.kind != Kind::moved; });
    }
    _queued = 0;
}

}  // namespace tarvilon
