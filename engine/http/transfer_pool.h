#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/crawl_settings.h"
#include "http/failed_lookups.h"
#include "http/host_scheduler.h"
#include "http/http_session.h"

namespace tarvilon {

// The requests of one run, the one driver of its transfers: one multi handle drives a small
// pool of sessions, one per slot, that share the multi handle's connection cache and one cookie
// store; a HostScheduler decides what may start. With one slot the requests go one after the
// other in the order they were queued, as a single worker makes them. Used from one thread,
// except abort() and wake().
class TransferPool {
  public:
    using Id = std::size_t;
    struct Done {
        Id id;
        HttpResponse response;
    };

    // A check began to wait `seconds` for a server's rate limit.
    struct WaitBegun {
        Id id;
        double seconds;
    };

    TransferPool(const CrawlSettings& settings, int slots);
    ~TransferPool();
    TransferPool(const TransferPool&) = delete;
    TransferPool& operator=(const TransferPool&) = delete;

    // Queues a request of `url`. A page's GET (Method::get_page) waits for no delay and goes
    // ahead of its host's queued requests; any other waits the delay. A request to a host whose
    // name did not resolve earlier in the run is answered so again by the next step(), without
    // a request or a delay. Ids count from 0 in the order of queueing.
    Id queue(std::string url, HttpSession::Method method);
    // Queues the check of `url` (Method::check).
    Id check(const std::string& url) { return queue(url, HttpSession::Method::check); }
    // Queues the GET of a page.
    Id fetch(const std::string& url) { return queue(url, HttpSession::Method::get_page); }

    // One request queued and waited for, for a caller that makes one at a time; what other
    // requests give meanwhile is dropped.
    HttpResponse perform(const std::string& url, HttpSession::Method method);
    HttpResponse head(const std::string& url) { return perform(url, HttpSession::Method::head); }
    HttpResponse get_status(const std::string& url) {
        return perform(url, HttpSession::Method::get_status);
    }
    HttpResponse get_page(const std::string& url) {
        return perform(url, HttpSession::Method::get_page);
    }

    // Starts what may start, moves the transfers on and waits a short while for them; gives
    // the requests that ended meanwhile.
    std::vector<Done> step();
    // A transfer in flight: its request, and when its current hop went out.
    struct InFlight {
        Id id;
        std::chrono::steady_clock::time_point since;
    };
    // The transfer in flight that has waited longest for its answer; none when none is in
    // flight (a request queued, or held for its host or a rate limit's wait, is not).
    std::optional<InFlight> longest_in_flight() const;
    // Nothing queued and nothing in flight.
    bool idle() const { return _scheduler.empty() && _answered.empty(); }
    // The waits that began since the last call, in order.
    std::vector<WaitBegun> take_waits_begun() { return std::exchange(_waits_begun, {}); }
    // A stop: the checks that wait for a rate limit end now, with that answer, and so does
    // any that begins to wait later. Gives those that ended now.
    std::vector<Done> end_waits();
    // Ends every transfer in flight unfinished and forgets the queued requests.
    void cancel_all();

    // Any thread. Ends the transfers in flight and fails every later one.
    void abort();
    // Any thread. Ends the wait of step() now, so that its caller looks at its flags at once.
    void wake();

    // For tests: connections the slots have opened so far.
    int connections_opened() const;
    // For tests: name lookups the slots have started so far.
    int lookups_started() const;

  private:
    struct Request {
        // Its wire form, made once when it is queued; the address as given when it has none.
        std::string address;
        HttpSession::Method method;
        bool has_wire = false;
        bool finished = false;
    };
    struct Slot {
        std::unique_ptr<HttpSession> session;
        std::optional<Id> request;
        // Its next hop waits for its host, or for a rate limit's wait; not in the multi handle
        // meanwhile.
        bool waiting = false;
        std::chrono::steady_clock::time_point since{};  // its current hop went out
    };

    // The host a request to `url` counts against for politeness.
    std::string request_host(std::string_view url) const;
    // The same for a request queued with its wire form made.
    std::string request_host(const Request& queued) const;
    void start(Id id, std::vector<Done>& done);
    // The slot's transfer gave `response`, or, when none, left a next hop (redirect_target())
    // that goes on at once or once the scheduler hands the request back.
    void after_hop(Slot& slot, std::optional<HttpResponse> response, std::vector<Done>& done);
    void resume(Slot& slot, std::vector<Done>& done);
    void finish(Slot& slot, HttpResponse response, std::vector<Done>& done);
    Request& request(Id id) { return _requests[id - _first_request]; }
    // The answer to a request of `wire_url` (or of a plain address, names_plain_host) when its
    // host's name failed earlier in the run.
    std::optional<HttpResponse> known_failure(std::string_view wire_url) const;
    // The request has its answer: it is forgotten once every earlier one has too.
    void forget(Id id);

    // The phases of step(), in order.
    // Starts the requests the scheduler lets go now, or resumes their next hop.
    void start_ready(std::vector<Done>& done);
    // Lets the client move the transfers on, and takes in the hops that ended.
    void move_transfers(std::vector<Done>& done);
    // Ends what abort(), a stall or the time bound, or a stop during a rate limit's wait ended.
    void end_overdue(std::vector<Done>& done);
    // Waits a short while for traffic, or until the scheduler's next request may start.
    void wait_for_traffic(std::vector<Done>& done);
    // A multi-handle call failed with `code`: every transfer in flight fails with it.
    void fail_in_flight(CURLMcode code, std::vector<Done>& done);

    CURLM* _multi = nullptr;
    CURLSH* _share = nullptr;
    FailedLookups _failed_lookups;  // the slots' sessions note and read it
    std::vector<Slot> _slots;
    // The requests from `_first_request` on, up to the last one queued: a run makes one per
    // link, and keeps only those not yet answered and the few answered after them.
    std::deque<Request> _requests;
    Id _first_request = 0;
    std::vector<Done> _answered;  // answered without a request, for the next step()
    HostScheduler _scheduler;
    const bool _one_after_the_other;  // one slot
    std::atomic<bool> _aborted{false};
    bool _waits_ended = false;
    std::vector<WaitBegun> _waits_begun;
    std::string _setup_error;  // why the handles could not be set up; empty when they could
};

}  // namespace tarvilon
