#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/crawl_settings.h"
#include "http/response_head.h"

namespace tarvilon {

// How a request failed, as far as the crawl tells failures apart.
enum class Failure {
    none,
    connection,          // no connection: resolve, refuse, reset, TLS, connect time-out
    read_timeout,        // connected, then no data for the time-out, or the time bound passed
    too_many_redirects,  // more than 30
    body_too_large,      // the page body passed the size bound
    aborted,             // abort() was called
    other,               // anything else, e.g. an address the client refuses
};

// Which connection failure it was, in the terms a user can act on.
enum class ConnectionFault {
    unknown,
    host_not_found,  // the name does not resolve
    refused,         // nothing listens there, or the network is unreachable
    tls_untrusted,   // the certificate is not trusted
    tls_failed,      // no TLS session could be set up (e.g. a plain HTTP server)
    tls_no_store,    // this machine's certificate store could not be read: nothing is trusted
    reset,           // the connection broke during the exchange
    no_answer,       // connecting (TCP or TLS) did not finish within the time-out
};

struct HttpResponse {
    int status = 0;                          // final status code, when no failure
    std::string content_type;                // of the final response, empty when missing
    std::optional<std::string> retry_after;  // the final response's Retry-After, as sent
    // The final response's cf-mitigated or x-amzn-waf-action: what a protection service in
    // front of the site did with the request ("challenge", "captcha"); empty when neither.
    std::string mitigation;
    std::vector<double> waits;  // of a check: seconds it waited for a rate limit, one per wait
    std::string body;           // only for a page fetch of an HTML page
    Failure failure = Failure::none;
    std::string message;                               // the client's wording of the failure
    ConnectionFault fault = ConnectionFault::unknown;  // for Failure::connection

    bool ok() const { return failure == Failure::none; }
    // A page is HTML when its Content-Type contains "text/html" anywhere, in that letter case.
    bool is_html() const { return is_html_type(content_type); }
    static bool is_html_type(std::string_view content_type) {
        return content_type.find("text/html") != std::string_view::npos;
    }
};

// The texts of a request that abort() ended and of a session whose handles could not be made.
inline constexpr std::string_view TEXT_REQUEST_ABORTED = "Запрос прерван";
inline constexpr std::string_view TEXT_NO_SESSION = "Не удалось создать HTTP-сессию";

// libcurl's global initialisation, once per process, before any handle is made.
void init_curl_once();

// A failed request's response; `message` is made valid UTF-8.
HttpResponse failed_response(Failure failure, std::string message,
                             ConnectionFault fault = ConnectionFault::unknown);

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

    HttpSession(const CrawlSettings& settings, CURLM* multi, CURLSH* share);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Any thread. Ends the transfer in flight and fails every later one.
    void abort();

    // Driven from outside (see above). begin() gives the response at once when the request
    // fails before any transfer; otherwise the transfer handle is in the multi handle.
    std::optional<HttpResponse> begin(const std::string& url, Method method);
    // The transfer ended with `code` (or timed_out() ended it). The response, or nothing when a
    // redirect is to be followed, or a refused HEAD to be asked again as a GET: redirect_target()
    // says where, and follow() starts that hop, or gives the response at once when it cannot.
    std::optional<HttpResponse> hop_done(CURLcode code);
    const std::string& redirect_target() const { return _redirect_target; }
    std::optional<HttpResponse> follow();
    // After hop_done() gave nothing: how long the check waits before it asks again, when it
    // waits for a rate limit; nothing for a redirect or a GET after the HEAD.
    std::optional<double> retry_wait() const;
    // Ends that wait unasked: the rate-limited answer is the response.
    HttpResponse end_wait();
    // Whether the transfer in flight has run out of time at `now` (connected, and no data for
    // the time-out); then it is over, and hop_done() tells it as such.
    bool timed_out(Clock::time_point now);
    // Takes the transfer in flight out of the multi handle, unfinished.
    void cancel();
    CURL* handle() const { return _easy; }
    // Data arrived on the multi handle, perhaps for this transfer: its stall clock restarts.
    void saw_traffic() { mark_activity(); }

    // How many connections the session has opened so far, as the client counts them.
    int connections_opened() const { return _connections_opened; }

  private:
    enum class Phase { connecting, waiting };

    // One hop: a single request, no redirect followed.
    struct Hop {
        Failure failure = Failure::none;
        std::string message;
        ConnectionFault fault = ConnectionFault::unknown;
        int status = 0;
        std::optional<std::string> redirect_to;  // absolute, for a redirect with a Location
    };

    // Starts a request of one method (not check) at `wire_url`: its redirects and bound anew.
    std::optional<HttpResponse> start_request(const std::string& wire_url, Method method);
    // Starts one hop: a fresh transfer state, the handle added to the multi handle.
    std::optional<HttpResponse> start_hop(const std::string& wire_url);
    Hop finish_hop(CURLcode code);
    std::optional<HttpResponse> hop_outcome(CURLcode code);
    // A check's response carries the waits it made.
    std::optional<HttpResponse> with_waits(std::optional<HttpResponse> response);
    bool final_is_redirect() const;

    static size_t on_write(char* data, size_t size, size_t count, void* self);
    static size_t on_header(char* data, size_t size, size_t count, void* self);
    static int on_progress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                           curl_off_t ulnow);
    static int on_prereq(void* self, char* conn_primary_ip, char* conn_local_ip,
                         int conn_primary_port, int conn_local_port);

    // Sets one option of the transfer handle; a refusal is kept as the session's setup failure.
    template <typename Value>
    void set(CURLoption option, Value value);

    void mark_activity() { _transfer.last_activity = Clock::now(); }

    // The state of one transfer (one hop); reset as a whole when a hop starts, and touched only
    // on the thread that performs it.
    struct Transfer {
        Method method = Method::head;
        Phase phase = Phase::connecting;
        Clock::time_point last_activity{};
        long long last_dlnow = 0;
        ResponseHead head{};        // of the response whose headers are arriving
        bool headers_done = false;  // the final response's headers have all arrived
        bool stopped = false;       // a callback ended the transfer once its status was known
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
    // The request under way: its method, the redirects followed so far, the hop's error text.
    Method _method = Method::head;
    bool _checking = false;  // the request is a check (Method::check)
    // What follow() starts: a redirect's hop, the GET after a HEAD, or the check again after
    // a rate limit's wait.
    enum class Next { hop, get_after_head, retry };
    Next _next = Next::hop;
    int _retries = 0;                      // of the check, after rate limits
    double _waited = 0;                    // seconds those retries waited in all
    std::vector<double> _waits;            // each of those waits
    Method _retry_method = Method::head;   // the request the rate limit answered
    std::optional<HttpResponse> _limited;  // that answer, while its wait lasts
    int _redirects = 0;
    std::string _request_wire;     // wire form of the request's own address
    std::string _redirect_target;  // wire form of the next hop
    std::string _hop_url;          // wire form of the hop under way
    // The whole request's bound, its redirects included.
    Clock::time_point _request_deadline{};
    char _error_text[CURL_ERROR_SIZE] = {};
    Transfer _transfer;
};

}  // namespace tarvilon
