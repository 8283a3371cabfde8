/*
 * Keeps a queue per host and files a free host with work under the moment its head entry may go,
 * in one lane for moved jobs and another for the rest. take() lets hosts whose moment has come
 * pass into the lane's due set, picks the smallest order there, moved lane first, and marks that
 * host busy until release() frees it. A filing copies the host's state into the lane's keys, so
 * refile() must follow a change that would alter them, or take() and next_ready() would go by
 * stale moments.
 */
#include "http/host_scheduler.h"

#include <algorithm>

#include "base/ascii_text.h"

namespace tarvilon {

// A bracketed IPv6 address keeps its brackets and inner colons: "[::1]:8080" gives "[::1]".
// Without the closing bracket the rest is kept whole.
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

namespace {

// The smaller rank goes first whatever the job number: a fetch as job 9 is (1, 9) and precedes a
// check as job 2, (2, 2).
int rank_of(bool moved, bool fetch) { return moved ? 0 : fetch ? 1 : 2; }

}  // namespace

void HostScheduler::Lane::add(HostId host, const Filing& filing) {
    _waiting.emplace(std::pair(filing.ready, host), filing.order);
}

// The filing must equal the one passed to add(), as its values are the keys. A host is either in
// _waiting or in both due containers.
void HostScheduler::Lane::remove(HostId host, const Filing& filing) {
    if (_waiting.erase(std::pair(filing.ready, host)) != 0) return;
    _due_moments.erase(std::pair(filing.ready, host));
    _due.erase(filing.order);
}

void HostScheduler::Lane::pass(Clock::time_point now) {
    // A moment equal to `now` has come. Nothing goes back to _waiting from here, which is why
    // `now` may not run backwards.
    while (!_waiting.empty() && _waiting.begin()->first.first <= now) {
        auto node = _waiting.extract(_waiting.begin());
        _due_moments.insert(node.key());
        _due.emplace(node.mapped(), node.key().second);
    }
}

std::optional<HostScheduler::HostId> HostScheduler::Lane::first_due() const {
    if (_due.empty()) return std::nullopt;
    return _due.begin()->second;
}

std::optional<HostScheduler::Clock::time_point> HostScheduler::Lane::earliest() const {
    std::optional<Clock::time_point> at;
    if (!_waiting.empty()) at = _waiting.begin()->first.first;
    // Both sets count: a host filed since the last pass() may still be in _waiting with a moment
    // earlier than the due ones.
    if (!_due_moments.empty() && (!at || _due_moments.begin()->first < *at))
        at = _due_moments.begin()->first;
    return at;
}

HostScheduler::HostScheduler(int slots, Clock::duration delay)
    : _slots(std::max(slots, 1)), _delay(delay) {}

// An id is an index into _hosts and stays valid, but adding a host can move the vector's elements,
// so take a Host reference only after this call.
HostScheduler::HostId HostScheduler::host_id(const std::string& host) {
    auto [at, added] = _host_ids.try_emplace(host, _hosts.size());
    if (added) _hosts.emplace_back();
    return at->second;
}

void HostScheduler::refile(HostId id) {
    Host& host = _hosts[id];
    // The stored filing, not the current head, finds the old entry: the queue has often changed by
    // now.
    if (host.filed) {
        (host.filed->moved ? _moved_lane : _queued_lane).remove(id, *host.filed);
        host.filed.reset();
    }
    if (host.busy || host.queue.empty()) return;
    const Entry& head = host.queue.front();
    Filing filing;
    filing.moved = head.kind == Kind::moved;
    filing.order = Order(rank_of(filing.moved, head.kind == Kind::fetch), head.job);
    switch (head.kind) {
        case Kind::fetch:
            filing.ready = Clock::time_point::min();
            break;
        case Kind::moved:
            filing.ready = host.last_end ? *host.last_end + _delay : Clock::time_point::min();
            break;
        case Kind::check:
            // With a delay of 2 s, a check queued at 10 goes at 13 if the last request ended at
            // 11, and at 12 if it ended at 5.
            filing.ready =
                (host.last_end ? std::max(head.queued_at, *host.last_end) : head.queued_at) +
                _delay;
            break;
    }
    // The server's own wait holds whatever is to go there next.
    filing.ready = std::max(filing.ready, host.held_until);
    (filing.moved ? _moved_lane : _queued_lane).add(id, filing);
    host.filed = filing;
}

void HostScheduler::add_check(Job job, const std::string& host, Clock::time_point now) {
    const HostId id = host_id(host);
    _hosts[id].queue.push_back(Entry{job, Kind::check, now});
    ++_queued;
    // Only a new head changes the filing; a check behind others leaves it as it is.
    if (_hosts[id].queue.size() == 1) refile(id);
}

void HostScheduler::add_fetch(Job job, const std::string& host) {
    const HostId id = host_id(host);
    std::deque<Entry>& queue = _hosts[id].queue;
    // Behind jobs already moved here: they hold slots.
    auto at = std::find_if(queue.begin(), queue.end(),
                           [](const Entry& entry) { return entry.kind != Kind::moved; });
    // Worked out before the insert, which invalidates the iterator.
    const bool first = at == queue.begin();
    queue.insert(at, Entry{job, Kind::fetch, Clock::time_point{}});
    ++_queued;
    if (first) refile(id);
}

std::optional<HostScheduler::Job> HostScheduler::take(Clock::time_point now) {
    _moved_lane.pass(now);
    _queued_lane.pass(now);
    std::optional<HostId> id = _moved_lane.first_due();
    if (!id && _running < _slots) id = _queued_lane.first_due();
    if (!id) return std::nullopt;
    Host& host = _hosts[*id];
    const Entry entry = host.queue.front();
    host.queue.pop_front();
    // Set before refile(), which then leaves the host out of the lanes, so no second job can start
    // there.
    host.busy = true;
    refile(*id);
    // A moved job has been counted in _running since it was first taken.
    if (entry.kind != Kind::moved) {
        --_queued;
        ++_running;
    }
    _running_hosts[entry.job] = Running{*id};
    return entry.job;
}

void HostScheduler::release(HostId id, std::optional<Clock::time_point> now) {
    Host& freed = _hosts[id];
    freed.busy = false;
    if (now) freed.last_end = now;
    refile(id);
}

bool HostScheduler::move(Job job, const std::string& host, Clock::time_point now) {
    auto running = _running_hosts.find(job);
    if (running == _running_hosts.end() || running->second.waiting) return false;
    const HostId next_id = host_id(host);
    if (running->second.host == next_id) return true;
    release(running->second.host, now);
    running->second.host = next_id;
    Host& next = _hosts[next_id];
    // A host with anything queued is not entered at once, even after its delay, so jobs that moved
    // there earlier keep their turn.
    if (!next.busy && next.queue.empty() && (!next.last_end || *next.last_end + _delay <= now)) {
        next.busy = true;
        return true;
    }
    auto at = std::find_if(next.queue.begin(), next.queue.end(),
                           [](const Entry& entry) { return entry.kind != Kind::moved; });
    const bool first = at == next.queue.begin();
    next.queue.insert(at, Entry{job, Kind::moved, now});
    running->second.waiting = true;
    if (first) refile(next_id);
    return false;
}

void HostScheduler::hold(Job job, Clock::time_point now, Clock::time_point until) {
    auto running = _running_hosts.find(job);
    if (running == _running_hosts.end() || running->second.waiting) return;
    const HostId id = running->second.host;
    Host& host = _hosts[id];
    // A shorter wait never cuts a longer one: with a delay of 2 s, a hold at 10 until 40 files the
    // host for 40, not 12.
    host.held_until = std::max(host.held_until, until);
    // Queued at the front before release(), whose refile() then files the host under this job.
    host.queue.push_front(Entry{job, Kind::moved, now});
    running->second.waiting = true;
    release(id, now);
}

void HostScheduler::finished(Job job, Clock::time_point now) { end(job, now); }

void HostScheduler::ended_unasked(Job job) { end(job, std::nullopt); }

void HostScheduler::end(Job job, std::optional<Clock::time_point> now) {
    auto running = _running_hosts.find(job);
    if (running == _running_hosts.end()) return;
    // A job that waits holds no host, only a queue entry, so its end leaves that host's last_end
    // alone.
    if (!running->second.waiting) {
        release(running->second.host, now);
    } else {
        // Still waiting for its new host: no longer. Moved jobs come first in a queue.
        std::deque<Entry>& queue = _hosts[running->second.host].queue;
        // The search also stops at the first entry that is not a moved one; the kind test below
        // tells that stop from a match.
        auto at = std::find_if(queue.begin(), queue.end(), [job](const Entry& entry) {
            return entry.kind != Kind::moved || entry.job == job;
        });
        if (at != queue.end() && at->kind == Kind::moved) {
            const bool first = at == queue.begin();
            queue.erase(at);
            if (first) refile(running->second.host);
        }
    }
    _running_hosts.erase(running);
    --_running;
}

std::optional<HostScheduler::Clock::time_point> HostScheduler::next_ready() const {
    std::optional<Clock::time_point> earliest = _moved_lane.earliest();
    // With every slot taken, queued jobs wait for a job to end, not for time. The result may lie
    // in the past, down to time_point::min() for a fetch.
    if (_running < _slots) {
        const std::optional<Clock::time_point> queued = _queued_lane.earliest();
        if (queued && (!earliest || *queued < *earliest)) earliest = queued;
    }
    return earliest;
}

void HostScheduler::drop_queued() {
    for (HostId id = 0; id < _hosts.size(); ++id) {
        // Moved entries stay, as their jobs still hold slots and are counted in _running.
        if (std::erase_if(_hosts[id].queue,
                          [](const Entry& entry) { return entry.kind != Kind::moved; }) != 0)
            refile(id);
    }
    _queued = 0;
}

}  // namespace tarvilon
