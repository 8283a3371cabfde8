#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/crawl_settings.h"
#include "http/failed_lookups.h"
#include "http/http_response.h"
#include "http/request_rules.h"
#include "http/response_head.h"

namespace tarvilon {

// libcurl's global initialisation, once per process, before any handle is made.
void init_curl_once();

// One HTTP session of a run: one reused transfer handle (connection reuse through the multi
// handle's cache, cookie store, default headers) in a multi handle that its owner drives, so
// that abort() from another thread ends a transfer at once, a stalled name lookup included.
//
// Several sessions can share one multi handle (and, through `share`, one cookie store). begin()
// starts a request, and each time the owner sees this session's transfer end (or ended by
// timed_out()), hop_done() gives the response or leaves a next hop for the owner to follow()
// when it may. TransferPool is that owner.
class HttpSession {
  public:
    enum class Method {
        head,        // redirects followed as HEAD
        get_status,  // a GET used only for its status: closed as soon as the body begins
        get_page,    // the body is read when the final response is HTML, up to the size bound
        check,       // a link check: a HEAD, and in its place a get_status when its answer is
                     // no verdict (head_needs_get)
    };
    using Clock = std::chrono::steady_clock;

    // `lookups`, when given, is the run's memory of names that did not resolve: a hop to one is
    // answered from it, and a lookup that fails is noted there.
    HttpSession(const CrawlSettings& settings, CURLM* multi, CURLSH* share,
                FailedLookups* lookups = nullptr);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Any thread. Ends the transfer in flight and fails every later one.
    void abort();

    // Driven from outside (see above). begin() gives the response at once when the request
    // fails before any transfer; otherwise the transfer handle is in the multi handle.
    std::optional<HttpResponse> begin(const std::string& url, Method method);
    // The same for an address already in its wire form (wire_form's result).
    std::optional<HttpResponse> begin_wire(std::string wire_url, Method method);
    // The transfer ended with `code` (or timed_out() ended it). The response, or nothing when a
    // redirect is to be followed, or a refused HEAD to be asked again as a GET: redirect_target()
    // says where, and follow() starts that hop, or gives the response at once when it cannot.
    std::optional<HttpResponse> hop_done(CURLcode code);
    const std::string& redirect_target() const;
    std::optional<HttpResponse> follow();
    // After hop_done() gave nothing: how long the check waits before it asks again, when it
    // waits for a rate limit; nothing for a redirect or a GET after the HEAD.
    std::optional<double> retry_wait() const;
    // Ends that wait unasked: the rate-limited answer is the response.
    HttpResponse end_wait();
    // Whether the transfer in flight has run out of time at `now` (connected, and no data for
    // the time-out); then it is over, and hop_done() tells it as such.
    bool timed_out(Clock::time_point now);
    // When timed_out() is next due to end the transfer in flight of itself, if sooner than its
    // time-outs: the end of the wait for a body not wanted.
    std::optional<Clock::time_point> due() const {
        if (!_transfer.draining) return std::nullopt;
        return _transfer.drain_until;
    }
    // Takes the transfer in flight out of the multi handle, unfinished.
    void cancel();
    CURL* handle() const { return _easy; }
    // Data arrived on the multi handle, perhaps for this transfer: its stall clock restarts.
    void saw_traffic() { mark_activity(); }

    // How many connections the session has opened so far, as the client counts them.
    int connections_opened() const { return _connections_opened; }
    // How many name lookups the session has started so far (a name the client had kept is not
    // looked up again).
    int lookups_started() const { return _lookups_started; }

  private:
    enum class Phase { connecting, waiting };

    // One hop: a single request, no redirect followed.
    struct Hop {
        Failure failure = Failure::none;
        std::string message;
        ConnectionFault fault = ConnectionFault::unknown;
        int status = 0;
        std::optional<std::string> redirect_to;  // absolute, for a redirect with a Location
        bool unanswered = false;                 // for a read time-out: no byte came
    };

    // Starts a request at `wire_url`: its bound anew.
    std::optional<HttpResponse> start_request(const std::string& wire_url, Ask ask);
    // Starts one hop: a fresh transfer state, the handle added to the multi handle.
    std::optional<HttpResponse> start_hop(const std::string& wire_url);
    Hop finish_hop(CURLcode code);
    std::optional<HttpResponse> hop_outcome(CURLcode code);
    // What the rules make of the hop's `response`: the response, or nothing when a next hop
    // is pending.
    std::optional<HttpResponse> next_step(HttpResponse response,
                                          std::optional<std::string> redirect_to);
    // A check's response carries the waits it made.
    std::optional<HttpResponse> with_waits(std::optional<HttpResponse> response);
    bool final_is_redirect() const;

    static size_t on_write(char* data, size_t size, size_t count, void* self);
    static size_t on_header(char* data, size_t size, size_t count, void* self);
    static int on_progress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                           curl_off_t ulnow);
    static int on_prereq(void* self, char* conn_primary_ip, char* conn_local_ip,
                         int conn_primary_port, int conn_local_port);
    static int on_resolver_start(void* resolver_state, void* reserved, void* self);

    // Sets one option of the transfer handle; a refusal is kept as the session's setup failure.
    template <typename Value>
    void set(CURLoption option, Value value);

    void mark_activity() { _transfer.last_activity = Clock::now(); }

    // The state of one transfer (one hop); reset as a whole when a hop starts, and touched only
    // on the thread that performs it.
    struct Transfer {
        Ask ask = Ask::head;
        Phase phase = Phase::connecting;
        Clock::time_point last_activity{};
        Clock::time_point sent{};  // when the request went out
        long long last_dlnow = 0;
        ResponseHead head{};        // of the response whose headers are arriving
        bool answered = false;      // a byte of the answer has arrived
        bool headers_done = false;  // the final response's headers have all arrived
        bool stopped = false;       // a callback ended the transfer once its status was known
        // Its status is known, and a small body not wanted is read only to keep the connection,
        // until `drain_until`.
        bool draining = false;
        Clock::time_point drain_until{};
        bool not_html = false;
        bool too_large = false;
        bool read_timed_out = false;   // timed_out() ended it: no data for the time-out
        bool over_time = false;        // timed_out() ended it: past `deadline`
        Clock::time_point deadline{};  // the hop's bound, at most the request's
        std::string body{};
    };

    CrawlSettings _settings;
    CURLM* _multi = nullptr;
    bool _in_multi = false;
    CURL* _easy = nullptr;
    curl_slist* _headers = nullptr;
    std::string _setup_error;  // why the handles could not be set up; empty when they could
    std::atomic<bool> _aborted{false};
    int _connections_opened = 0;
    FailedLookups* _lookups = nullptr;
    int _lookups_started = 0;
    // The request under way: its rules, what they asked last, and the step they gave that
    // follow() takes.
    std::optional<RequestRules> _rules;
    Ask _ask = Ask::head;
    std::optional<NextStep> _pending;
    std::optional<HttpResponse> _limited;  // a rate limit's answer, while its wait lasts
    std::string _hop_url;                  // wire form of the hop under way
    // The whole request's bound, its redirects included, and how long its hops may go
    // without data.
    Clock::time_point _request_deadline{};
    double _data_wait = 0;
    char _error_text[CURL_ERROR_SIZE] = {};
    Transfer _transfer;
};

}  // namespace tarvilon
