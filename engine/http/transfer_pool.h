#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/crawl_settings.h"
#include "http/host_scheduler.h"
#include "http/http_session.h"

namespace tarvilon {

// The requests of one run when several may run at once: one multi handle drives a small pool
// of sessions, one per slot, that share the multi handle's connection cache and one cookie
// store; a HostScheduler decides what may start. Used from one thread, except abort().
class TransferPool {
  public:
    using Id = std::size_t;
    struct Done {
        Id id;
        HttpResponse response;
    };

    TransferPool(const CrawlSettings& settings, int slots);
    ~TransferPool();
    TransferPool(const TransferPool&) = delete;
    TransferPool& operator=(const TransferPool&) = delete;

    // Queues the check of `url`: a HEAD, then a GET used for its status when the HEAD is
    // refused, with the delay before it. Ids count from 0 in the order of queueing.
    Id check(const std::string& url);
    // Queues the GET of a page: no delay, ahead of its host's queued checks.
    Id fetch(const std::string& url);

    // Starts what may start, moves the transfers on and waits a short while for them; gives
    // the requests that ended meanwhile.
    std::vector<Done> step();
    // Nothing queued and nothing in flight.
    bool idle() const { return _scheduler.empty(); }
    // Ends every transfer in flight unfinished and forgets the queued requests.
    void cancel_all();

    // Any thread. Ends the transfers in flight and fails every later one.
    void abort();

    // For tests: connections the slots have opened so far.
    int connections_opened() const;

  private:
    struct Request {
        std::string url;
        std::string host;  // politeness host
        bool page = false;
        bool get_after_head = false;
    };
    // What a slot does once its request may go on at another host.
    enum class Next { none, follow_redirect, get_after_head };
    struct Slot {
        std::unique_ptr<HttpSession> session;
        std::optional<Id> request;
        Next waiting = Next::none;  // for its host, not in the multi handle meanwhile
    };

    Id queue(std::string url, bool page);
    void start(Id id, std::vector<Done>& done);
    // The slot's transfer gave `response`, or left a redirect to follow when none.
    void after_hop(Slot& slot, std::optional<HttpResponse> response, std::vector<Done>& done);
    // Goes on with `next` at `host` now, or once the scheduler hands the request back.
    void go_on(Slot& slot, Next next, const std::string& host, std::vector<Done>& done);
    void resume(Slot& slot, Next next, std::vector<Done>& done);
    void on_response(Slot& slot, HttpResponse response, std::vector<Done>& done);
    void finish(Slot& slot, HttpResponse response, std::vector<Done>& done);

    CURLM* _multi = nullptr;
    CURLSH* _share = nullptr;
    std::vector<Slot> _slots;
    std::vector<Request> _requests;
    HostScheduler _scheduler;
    std::atomic<bool> _aborted{false};
    std::string _setup_error;  // why the handles could not be set up; empty when they could
};

}  // namespace tarvilon
