#include "http/transfer_pool.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "results/run_texts.h"
#include "url/url_rules.h"

namespace tarvilon {

namespace {

constexpr long POLL_INTERVAL_MS = 50;  // the longest wait between two looks at the clock

std::chrono::steady_clock::duration seconds(double value) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(value));
}

}  // namespace

TransferPool::TransferPool(const CrawlSettings& settings, int slots)
    : _scheduler(slots, seconds(settings.delay_seconds)), _one_after_the_other(slots <= 1) {
    init_curl_once();
    _multi = curl_multi_init();
    // One cookie store for the run, as a single session keeps it; the multi handle already
    // shares its connections among the slots.
    _share = curl_share_init();
    if (!_multi || !_share) {
        _setup_error = TEXT_NO_SESSION;
        return;
    }
    for (const curl_lock_data data :
         {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
        if (const CURLSHcode code = curl_share_setopt(_share, CURLSHOPT_SHARE, data);
            code != CURLSHE_OK) {
            _setup_error = client_failure_reason(ClientFault::unknown, curl_share_strerror(code));
            return;
        }
    }
    for (int i = 0; i < std::max(slots, 1); ++i) {
        _slots.push_back(
            Slot{std::make_unique<HttpSession>(settings, _multi, _share, &_failed_lookups), {}});
    }
}

TransferPool::~TransferPool() {
    _slots.clear();  // the handles leave the multi handle and the share before those go
    if (_multi) curl_multi_cleanup(_multi);
    if (_share) curl_share_cleanup(_share);
}

std::string TransferPool::request_host(std::string_view url) const {
    // One request at a time counts every request against one host, as a single worker makes
    // them: a redirect goes on at once, and a check waits the delay from when it was queued.
    if (_one_after_the_other) return {};
    // That of its wire form, as a redirect's target is given.
    std::optional<std::string> wire = wire_form(url);
    if (wire) return lookup_name(*wire);
    return politeness_host(host_part(url).value_or(""));
}

std::string TransferPool::request_host(const Request& queued) const {
    if (_one_after_the_other) return {};
    if (queued.has_wire) return lookup_name(queued.address);
    return politeness_host(host_part(queued.address).value_or(""));
}

TransferPool::Id TransferPool::queue(std::string url, HttpSession::Method method) {
    const Id id = _first_request + _requests.size();
    Request queued{std::move(url), method};
    // A plain address names its host as its wire form does: most links to a host whose name
    // failed are answered without one.
    std::optional<HttpResponse> known;
    if (names_plain_host(queued.address)) known = known_failure(queued.address);
    if (!known) {
        // The wire form is made once here: the politeness host and the request itself read it.
        if (std::optional<std::string> wire = wire_form(queued.address)) {
            queued.address = std::move(*wire);
            queued.has_wire = true;
            known = known_failure(queued.address);
        }
    }
    if (known) {
        _answered.push_back(Done{id, std::move(*known)});
        _requests.push_back(Request{{}, method});
        forget(id);
        return id;
    }
    const std::string host = request_host(queued);
    if (method == HttpSession::Method::get_page) {
        _scheduler.add_fetch(id, host);
    } else {
        _scheduler.add_check(id, host, HostScheduler::Clock::now());
    }
    _requests.push_back(std::move(queued));
    return id;
}

HttpResponse TransferPool::perform(const std::string& url, HttpSession::Method method) {
    const Id id = queue(url, method);
    for (;;) {
        _waits_begun.clear();  // a result's waits say it too
        for (Done& done : step()) {
            if (done.id == id) return std::move(done.response);
        }
        // Ended meanwhile before it could start.
        if (_aborted) return failed_response(Failure::aborted, std::string(TEXT_REQUEST_ABORTED));
    }
}

void TransferPool::start(Id id, std::vector<Done>& done) {
    if (!_setup_error.empty()) {
        // Every request fails alike, as with a session that could not be set up.
        _scheduler.finished(id, HostScheduler::Clock::now());
        done.push_back(Done{id, failed_response(Failure::other, _setup_error)});
        return;
    }
    if (std::optional<HttpResponse> known =
            request(id).has_wire ? known_failure(request(id).address) : std::nullopt) {
        // Its host's name failed while it was queued: its other queued requests need not wait
        // for this one, which asks nobody.
        _scheduler.ended_unasked(id);
        forget(id);
        done.push_back(Done{id, std::move(*known)});
        return;
    }
    auto slot = std::find_if(_slots.begin(), _slots.end(),
                             [](const Slot& s) { return !s.request.has_value(); });
    slot->request = id;
    slot->since = HostScheduler::Clock::now();
    Request& queued = request(id);
    // The session keeps the address from here; the request is forgotten once answered.
    std::optional<HttpResponse> early =
        queued.has_wire ? slot->session->begin_wire(std::move(queued.address), queued.method)
                        : slot->session->begin(queued.address, queued.method);
    if (early) finish(*slot, std::move(*early), done);
}

void TransferPool::after_hop(Slot& slot, std::optional<HttpResponse> response,
                             std::vector<Done>& done) {
    if (response) {
        finish(slot, std::move(*response), done);
    } else if (std::optional<double> wait = slot.session->retry_wait()) {
        // The server asked to wait: this check, and its host's others, until then.
        const auto now = HostScheduler::Clock::now();
        _scheduler.hold(*slot.request, now, now + seconds(*wait));
        slot.waiting = true;
        _waits_begun.push_back(WaitBegun{*slot.request, *wait});
        if (_waits_ended) finish(slot, slot.session->end_wait(), done);
    } else if (_failed_lookups.find(slot.session->redirect_target()) ||
               _scheduler.move(*slot.request, request_host(slot.session->redirect_target()),
                               HostScheduler::Clock::now())) {
        // A redirect to another host waits for that host like any request to it; the GET
        // replacing a refused HEAD goes to the link's own host, so without a delay; a name that
        // did not resolve is answered at once, with no request.
        resume(slot, done);
    } else {
        slot.waiting = true;
    }
}

void TransferPool::resume(Slot& slot, std::vector<Done>& done) {
    slot.waiting = false;
    slot.since = HostScheduler::Clock::now();
    if (_waits_ended && slot.session->retry_wait())
        return finish(slot, slot.session->end_wait(), done);
    if (std::optional<HttpResponse> response = slot.session->follow())
        finish(slot, std::move(*response), done);
}

void TransferPool::finish(Slot& slot, HttpResponse response, std::vector<Done>& done) {
    _scheduler.finished(*slot.request, HostScheduler::Clock::now());
    forget(*slot.request);
    done.push_back(Done{*slot.request, std::move(response)});
    slot.request.reset();
    slot.waiting = false;
}

std::optional<HttpResponse> TransferPool::known_failure(std::string_view wire_url) const {
    std::optional<std::string> unresolved = _failed_lookups.find(wire_url);
    if (!unresolved) return std::nullopt;
    return failed_response(Failure::connection, std::move(*unresolved),
                           ConnectionFault::host_not_found);
}

void TransferPool::forget(Id id) {
    Request& answered = request(id);
    answered.finished = true;
    std::string().swap(answered.address);
    while (!_requests.empty() && _requests.front().finished) {
        _requests.pop_front();
        ++_first_request;
    }
}

std::vector<TransferPool::Done> TransferPool::step() {
    std::vector<Done> done = std::exchange(_answered, {});
    start_ready(done);
    if (!_setup_error.empty()) {
        // Nothing to poll: only queued requests waiting out their delay.
        if (done.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(POLL_INTERVAL_MS));
        return done;
    }
    move_transfers(done);
    end_overdue(done);
    if (!done.empty() || _aborted) return done;
    wait_for_traffic(done);
    return done;
}

void TransferPool::start_ready(std::vector<Done>& done) {
    const auto now = HostScheduler::Clock::now();
    while (std::optional<Id> id = _scheduler.take(now)) {
        auto waiting = std::find_if(_slots.begin(), _slots.end(),
                                    [&](const Slot& s) { return s.request == *id; });
        if (waiting != _slots.end()) {
            resume(*waiting, done);
        } else {
            start(*id, done);
        }
    }
}

void TransferPool::move_transfers(std::vector<Done>& done) {
    int running = 0;
    if (const CURLMcode code = curl_multi_perform(_multi, &running); code != CURLM_OK)
        return fail_in_flight(code, done);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // The message is gone once its handle leaves the multi handle.
        CURL* easy = msg->easy_handle;
        const CURLcode code = msg->data.result;
        for (Slot& slot : _slots) {
            if (slot.request && !slot.waiting && slot.session->handle() == easy) {
                after_hop(slot, slot.session->hop_done(code), done);
                break;
            }
        }
    }
}

void TransferPool::end_overdue(std::vector<Done>& done) {
    const auto now = HostScheduler::Clock::now();
    for (Slot& slot : _slots) {
        if (!slot.request) continue;
        if (slot.waiting) {
            if (_aborted) {
                finish(slot, failed_response(Failure::aborted, std::string(TEXT_REQUEST_ABORTED)),
                       done);
            } else if (_waits_ended && slot.session->retry_wait()) {
                finish(slot, slot.session->end_wait(), done);
            }
        } else if (_aborted) {
            after_hop(slot, slot.session->hop_done(CURLE_ABORTED_BY_CALLBACK), done);
        } else if (slot.session->timed_out(now)) {
            after_hop(slot, slot.session->hop_done(CURLE_OK), done);
        }
    }
}

void TransferPool::wait_for_traffic(std::vector<Done>& done) {
    const auto now = HostScheduler::Clock::now();
    auto wait = std::chrono::milliseconds(POLL_INTERVAL_MS);
    if (std::optional<HostScheduler::Clock::time_point> ready = _scheduler.next_ready()) {
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*ready - now));
    }
    for (const Slot& slot : _slots) {
        if (!slot.request || slot.waiting) continue;
        if (std::optional<HttpSession::Clock::time_point> due = slot.session->due())
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*due - now));
    }
    if (wait.count() <= 0) return;
    int events = 0;
    if (const CURLMcode code =
            curl_multi_poll(_multi, nullptr, 0, static_cast<int>(wait.count()), &events);
        code != CURLM_OK)
        return fail_in_flight(code, done);
    if (events == 0) return;
    for (Slot& slot : _slots) {
        if (slot.request && !slot.waiting) slot.session->saw_traffic();
    }
}

void TransferPool::fail_in_flight(CURLMcode code, std::vector<Done>& done) {
    // The multi handle cannot drive them any more: each ends now, with the client's words.
    for (Slot& slot : _slots) {
        if (!slot.request || slot.waiting) continue;
        slot.session->cancel();
        finish(slot,
               failed_response(Failure::other, client_failure_reason(ClientFault::unknown,
                                                                     curl_multi_strerror(code))),
               done);
    }
}

void TransferPool::cancel_all() {
    const auto now = HostScheduler::Clock::now();
    for (Slot& slot : _slots) {
        if (!slot.request) continue;
        slot.session->cancel();
        _scheduler.finished(*slot.request, now);
        slot.request.reset();
        slot.waiting = false;
    }
    _scheduler.drop_queued();
    _answered.clear();
    _first_request += _requests.size();
    std::deque<Request>().swap(_requests);
}

std::vector<TransferPool::Done> TransferPool::end_waits() {
    _waits_ended = true;
    std::vector<Done> done;
    for (Slot& slot : _slots) {
        if (slot.request && slot.waiting && slot.session->retry_wait())
            finish(slot, slot.session->end_wait(), done);
    }
    return done;
}

void TransferPool::wake() {
    if (_multi) curl_multi_wakeup(_multi);
}

void TransferPool::abort() {
    _aborted = true;
    for (Slot& slot : _slots) slot.session->abort();
}

int TransferPool::lookups_started() const {
    int count = 0;
    for (const Slot& slot : _slots) count += slot.session->lookups_started();
    return count;
}

std::optional<TransferPool::InFlight> TransferPool::longest_in_flight() const {
    std::optional<InFlight> longest;
    for (const Slot& slot : _slots) {
        if (!slot.request || slot.waiting) continue;
        if (!longest || slot.since < longest->since) longest = InFlight{*slot.request, slot.since};
    }
    return longest;
}

int TransferPool::connections_opened() const {
    int count = 0;
    for (const Slot& slot : _slots) count += slot.session->connections_opened();
    return count;
}

}  // namespace tarvilon
