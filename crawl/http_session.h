#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "crawl_settings.h"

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

struct HttpResponse {
    int status = 0;            // final status code, when no failure
    std::string content_type;  // of the final response, empty when missing
    std::string body;          // only for a page fetch of an HTML page
    Failure failure = Failure::none;
    std::string message;  // the client's wording of the failure

    bool ok() const { return failure == Failure::none; }
};

// One HTTP session of a run: one reused transfer handle (connection reuse, cookie store,
// default headers) driven through a multi handle, so that abort() from another thread ends a
// transfer at once, a stalled name lookup included.
class HttpSession {
  public:
    explicit HttpSession(const CrawlSettings& settings);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // HEAD, redirects followed as HEAD.
    HttpResponse head(const std::string& url);
    // GET used only for its status: closed as soon as the body begins.
    HttpResponse get_status(const std::string& url);
    // GET of a page: the body is read when the final response is HTML, up to the size bound.
    HttpResponse get_page(const std::string& url);

    // Any thread. Ends the transfer in flight and fails every later one.
    void abort();

    // How many connections the session has opened so far, as the client counts them.
    int connections_opened() const { return _connections_opened; }

  private:
    enum class Method { head, get_status, get_page };
    enum class Phase { connecting, waiting };
    using Clock = std::chrono::steady_clock;

    // One hop: a single request, no redirect followed.
    struct Hop {
        Failure failure = Failure::none;
        std::string message;
        int status = 0;
        std::optional<std::string> redirect_to;  // absolute, for a redirect with a Location
    };

    HttpResponse perform(const std::string& url, Method method);
    // One hop, ended at the latest at `request_deadline`, the whole request's bound.
    Hop transfer(const std::string& wire_url, Method method, Clock::time_point request_deadline);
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
        int status = 0;  // of the response whose headers are arriving
        bool has_location = false;
        std::string location{};                     // that response's Location, as sent
        std::string content_type{};                 // of that response; empty when it has none
        std::optional<long long> content_length{};  // of that response, when it gives one
        bool headers_done = false;                  // the final response's headers have all arrived
        bool stopped = false;  // a callback ended the transfer once its status was known
        bool not_html = false;
        bool too_large = false;
        std::string body{};
    };

    CrawlSettings _settings;
    CURLM* _multi = nullptr;
    CURL* _easy = nullptr;
    curl_slist* _headers = nullptr;
    std::string _setup_error;  // why the handles could not be set up; empty when they could
    std::atomic<bool> _aborted{false};
    int _connections_opened = 0;
    Transfer _transfer;
};

}  // namespace tarvilon
