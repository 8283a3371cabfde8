/*
 * Runs HEAD and GET requests one at a time over a single reused curl easy handle. The three
 * request methods go through perform(), which resets the per-request state, drives the multi
 * handle in a polling loop and turns curl's result into an HttpResponse. Meanwhile the static
 * callbacks, given the session as their user pointer, record activity, phase and body, and stop
 * the transfer by their return value once enough has arrived. perform() then tells such a wanted
 * stop from a real error by the flags they left. abort() works through an atomic flag and a wakeup
 * of the loop.
 */
#include "http_session.h"

#include <sys/socket.h>

#include <cmath>
#include <mutex>

#include "url_rules.h"

namespace tarvilon {

namespace {

// libcurl wants one global initialisation before any handle, once per process.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The 31st redirect of a request makes curl give CURLE_TOO_MANY_REDIRECTS.
constexpr long MAX_REDIRECTS = 30;
// Bounds how late the loop in perform() notices a read stall when no socket event wakes it.
constexpr long POLL_INTERVAL_MS = 50;

// Covers transport and TLS errors at any stage, not only connecting. Codes not listed, such as an
// unsupported protocol after a redirect, end up as Failure::other.
bool is_connection_failure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:  // only the connect time-out is curl's; reads are ours
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_QUIC_CONNECT_ERROR:
        case CURLE_PROXY:
            return true;
        default:
            return false;
    }
}

// Whole values print without a fraction, so 10.0 gives "10"; others lose their trailing zeros, so
// 2.5 goes from "2.500000" to "2.5".
std::string seconds_text(double seconds) {
    if (seconds == std::floor(seconds)) return std::to_string(static_cast<long long>(seconds));
    std::string text = std::to_string(seconds);
    while (!text.empty() && text.back() == '0') text.pop_back();
    return text;
}

}  // namespace

// The callbacks get `this` as their data pointer, so the session must stay at one address for as
// long as the handle lives.
HttpSession::HttpSession(const CrawlSettings& settings) : settings_(settings) {
    init_curl_once();
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    // curl reads a C string here, so the entries of HEADERS must be null-terminated.
    for (std::string_view header : HEADERS) headers_ = curl_slist_append(headers_, header.data());
    headers_ = curl_slist_append(headers_, "Accept: */*");
    headers_ = curl_slist_append(headers_, "Connection: keep-alive");

    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    // curl also decompresses the body because of this option, so on_write receives decoded bytes
    // and the size bound there applies to the decoded page.
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");  // cookie store in memory
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    // A redirect to another scheme, such as ftp, fails instead of being followed.
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for time-outs, which is needed when sessions run on several
    // threads.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // An aborted lookup must not make cleanup wait for the resolver thread.
    curl_easy_setopt(easy_, CURLOPT_QUICK_EXIT, 1L);
    // curl takes whole milliseconds: 2.5 seconds becomes 2500.
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings_.timeout_seconds * 1000));

    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpSession::on_write);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpSession::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    // Without this curl never calls the progress callback, and on_progress could neither stop an
    // aborted transfer nor see dropped bodies.
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &HttpSession::on_progress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &HttpSession::on_prereq);
    curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy_, CURLOPT_RESOLVER_START_FUNCTION, &HttpSession::on_resolver_start);
    curl_easy_setopt(easy_, CURLOPT_RESOLVER_START_DATA, this);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &HttpSession::on_open_socket);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);
}

// The header list goes last because curl does not copy it: the easy handle refers to it until its
// cleanup.
HttpSession::~HttpSession() {
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
}

HttpResponse HttpSession::head(const std::string& url) { return perform(url, Method::head); }

HttpResponse HttpSession::get_status(const std::string& url) {
    return perform(url, Method::get_status);
}

HttpResponse HttpSession::get_page(const std::string& url) {
    return perform(url, Method::get_page);
}

// The flag is set before the wakeup, so the loop finds it true when its poll returns. Nothing here
// resets it, which is why later requests fail at once.
void HttpSession::abort() {
    aborted_ = true;
    curl_multi_wakeup(multi_);
}

HttpResponse HttpSession::perform(const std::string& url, Method method) {
    HttpResponse response;
    if (aborted_) {
        response.failure = Failure::aborted;
        response.message = "Запрос прерван";
        return response;
    }
    std::optional<std::string> wire = wire_form(url);
    if (!wire) {
        response.failure = Failure::other;
        response.message = "Недопустимое имя хоста: " + url;
        return response;
    }

    // State left by the previous request must go before curl can call back; a stale too_large_ or
    // body_started_ would change how this result is read.
    method_ = method;
    phase_ = Phase::connecting;
    last_activity_ = Clock::now();
    last_dlnow_ = 0;
    body_started_ = false;
    not_html_ = false;
    too_large_ = false;
    body_.clear();

    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(easy_, CURLOPT_URL, wire->c_str());
    if (method == Method::head) {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else {
        // This also clears the NOBODY option that an earlier HEAD left on the shared handle.
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    }

    const auto timeout = std::chrono::duration<double>(settings_.timeout_seconds);
    bool read_timed_out = false;
    curl_multi_add_handle(multi_, easy_);
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        curl_multi_perform(multi_, &running);
        if (running == 0) {
            int left = 0;
            // The result is copied out here because the message is no longer valid once the handle
            // is removed from the multi handle.
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) code = msg->data.result;
            }
            break;
        }
        if (aborted_) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // curl's own time-out covers connecting; a stall after that is ours to spot, since
        // curl would report it with the same code.
        if (phase_ == Phase::waiting && Clock::now() - last_activity_ > timeout) {
            read_timed_out = true;
            break;
        }
        curl_multi_poll(multi_, nullptr, 0, POLL_INTERVAL_MS, nullptr);
    }
    // Also cancels a transfer that the loop left unfinished. The error buffer is detached next
    // because it is a local array that the handle would outlive.
    curl_multi_remove_handle(multi_, easy_);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, nullptr);

    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    char* content_type = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_TYPE, &content_type);
    // The string belongs to the curl handle, so it is copied; a missing header becomes an empty
    // string.
    response.content_type = content_type ? content_type : "";
    response.status = static_cast<int>(status);

    // Resets the status to 0, so a failed response never shows the code of a partly received one;
    // content_type stays as read.
    auto fail = [&](Failure failure, std::string message) {
        response.failure = failure;
        response.message = std::move(message);
        response.status = 0;
        response.body.clear();
        return response;
    };

    // Checked before the curl code, so an abort wins even over a transfer that has just finished.
    if (aborted_) return fail(Failure::aborted, "Запрос прерван");
    if (read_timed_out) {
        return fail(Failure::read_timeout, "Нет данных от сервера дольше " +
                                               seconds_text(settings_.timeout_seconds) + " с");
    }
    if (code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK) {
        // Our callbacks stop transfers on purpose: a body not wanted, or too large.
        if (too_large_) {
            // The shift turns bytes into whole MiB: 10485760 >> 20 is 10.
            return fail(Failure::body_too_large,
                        "Ответ больше " + std::to_string(settings_.max_body_bytes >> 20) +
                            " МиБ, чтение прервано");
        }
        // on_write returned 0 on purpose after the headers had come, so the status is valid and
        // the request counts as a success.
        if (body_started_ && status > 0) code = CURLE_OK;
    }
    if (code != CURLE_OK) {
        // The buffer holds curl's detailed text when it wrote one; otherwise the general text for
        // the code is used.
        std::string message = error_text[0] ? error_text : curl_easy_strerror(code);
        if (code == CURLE_TOO_MANY_REDIRECTS) return fail(Failure::too_many_redirects, message);
        if (is_connection_failure(code)) return fail(Failure::connection, message);
        return fail(Failure::other, message);
    }
    if (method == Method::get_page && !not_html_) response.body = std::move(body_);
    return response;
}

// Returning fewer bytes than were offered makes curl end the transfer with CURLE_WRITE_ERROR,
// which perform() then interprets.
size_t HttpSession::on_write(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<HttpSession*>(self_ptr);
    const size_t bytes = size * count;
    self->mark_activity();
    self->body_started_ = true;
    switch (self->method_) {
        case Method::head:
        case Method::get_status:
            return 0;  // only the status was wanted: close before reading the body
        case Method::get_page:
            break;
    }
    // The type is checked while nothing is stored yet, so once per page in practice. "text/html;
    // charset=utf-8" passes; a missing type counts as not HTML.
    if (self->body_.empty()) {
        char* type = nullptr;
        curl_easy_getinfo(self->easy_, CURLINFO_CONTENT_TYPE, &type);
        if (!type || std::string_view(type).find("text/html") == std::string_view::npos) {
            self->not_html_ = true;  // skipped anyway: no need to read it
            return 0;
        }
    }
    // A chunk that would pass the bound is dropped whole: with a bound of 100 and 90 bytes held,
    // 10 more are kept but 11 stop the transfer.
    if (static_cast<long long>(self->body_.size() + bytes) > self->settings_.max_body_bytes) {
        self->too_large_ = true;
        return 0;
    }
    self->body_.append(data, bytes);
    return bytes;
}

size_t HttpSession::on_header(char*, size_t size, size_t count, void* self_ptr) {
    static_cast<HttpSession*>(self_ptr)->mark_activity();
    return size * count;
}

int HttpSession::on_progress(void* self_ptr, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* self = static_cast<HttpSession*>(self_ptr);
    if (self->aborted_) return 1;
    // curl calls this even when nothing has arrived, so only a changed byte count is activity;
    // otherwise a stall would never be noticed.
    if (dlnow != self->last_dlnow_) {
        self->last_dlnow_ = dlnow;
        self->mark_activity();
    }
    // Bodies that curl reads and drops itself (those of followed redirects) count too.
    if (dlnow > self->settings_.max_body_bytes) {
        self->too_large_ = true;
        return 1;
    }
    return 0;
}

// curl calls this when a connection is ready, just before sending the request, reused connections
// included. From here the read time-out in perform() applies, counted from now.
int HttpSession::on_prereq(void* self_ptr, char*, char*, int, int) {
    auto* self = static_cast<HttpSession*>(self_ptr);
    self->phase_ = Phase::waiting;
    self->mark_activity();
    return CURL_PREREQFUNC_OK;
}

// A redirect to a new host starts another lookup while the phase is still waiting; switching back
// leaves that time to curl's connect time-out.
int HttpSession::on_resolver_start(void*, void*, void* self_ptr) {
    static_cast<HttpSession*>(self_ptr)->phase_ = Phase::connecting;
    return 0;
}

curl_socket_t HttpSession::on_open_socket(void* self_ptr, curlsocktype, curl_sockaddr* address) {
    auto* self = static_cast<HttpSession*>(self_ptr);
    self->phase_ = Phase::connecting;
    // Counted per socket requested, before it is created, so an attempt that then fails to connect
    // is included.
    ++self->connections_opened_;
    return socket(address->family, address->socktype, address->protocol);
}

}  // namespace tarvilon
