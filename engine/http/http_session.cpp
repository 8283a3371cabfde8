#include "http/http_session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <utility>

#include "base/ascii_text.h"
#include "base/utf8.h"
#include "html/page_refresh.h"
#include "http/link_check.h"
#include "results/run_texts.h"
#include "url/url_rules.h"

namespace tarvilon {

namespace {

// A hop may last this many time-outs in all, a whole request (its redirects included) twice as
// long: a server that trickles data in just within the time-out must not hold a check for ever.
constexpr double HOP_LIMIT_TIMEOUTS = 4;
constexpr double REQUEST_LIMIT_TIMEOUTS = 8;
// A redirect's body is read (and dropped) only when its length is given and this small, so that
// its connection can serve the next hop; inflating so little costs milliseconds at most. Any
// other is left unread, and its connection closed.
constexpr long long REDIRECT_BODY_KEPT_BYTES = 16 * 1024;

// A body not wanted after the final headers (a status check's, a page's that is not HTML) is
// read and dropped only when its length is given, within the same bound, and it is not
// compressed (so nothing is decoded): the connection then serves the next request instead of
// being closed. It is waited for as long as the headers took to come after the request, the
// time its last bytes may need, but at least DRAIN_WAIT_MIN (a server may write its body apart
// from its head, and the body then waits for the acknowledgement of the head, delayed up to
// 40 ms) and at most DRAIN_WAIT_MAX; then it is cut there, with its connection, as the whole
// body was before.
constexpr double DRAIN_WAIT_MIN = 0.05;  // seconds
constexpr double DRAIN_WAIT_MAX = 0.25;

bool body_worth_draining(const ResponseHead& head) {
    return head.content_length && *head.content_length <= REDIRECT_BODY_KEPT_BYTES && !head.encoded;
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Ask ask_of(HttpSession::Method method) {
    switch (method) {
        case HttpSession::Method::get_status:
            return Ask::get_status;
        case HttpSession::Method::get_page:
            return Ask::get_page;
        case HttpSession::Method::head:
        case HttpSession::Method::check:
            break;
    }
    return Ask::head;
}

// The client's codes that mean the connection failed, and which way; none for the rest.
std::optional<ConnectionFault> connection_fault(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return ConnectionFault::host_not_found;
        case CURLE_COULDNT_CONNECT:
            return ConnectionFault::refused;
        case CURLE_OPERATION_TIMEDOUT:  // only the connect time-out is curl's; reads are ours
            return ConnectionFault::no_answer;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return ConnectionFault::tls_untrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_QUIC_CONNECT_ERROR:
            return ConnectionFault::tls_failed;
        case CURLE_SSL_CACERT_BADFILE:  // the CA file or folder is missing or unreadable
            return ConnectionFault::tls_no_store;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
            return ConnectionFault::reset;
        case CURLE_PROXY:
            return ConnectionFault::unknown;
        default:
            return std::nullopt;
    }
}

// The client's failures other than a connection's, told in Russian with its own words.
ClientFault client_fault(CURLcode code, std::string_view words) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            // curl gives this code to an answer without a status line too: the server's fault.
            if (words.starts_with("Received HTTP/0.9")) return ClientFault::bad_answer;
            return ClientFault::unsupported_scheme;
        case CURLE_URL_MALFORMAT:
            return ClientFault::bad_address;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return ClientFault::bad_answer;
        default:
            return ClientFault::unknown;
    }
}

std::string client_failure(CURLcode code, std::string_view words) {
    return client_failure_reason(client_fault(code, words), words);
}

// Headers past the client's limits are the server's doing, not a failed connection. curl words a
// header block that is too large itself, but a single line longer than it keeps only as
// "Out of memory", as it does a request longer than it builds (then nothing was sent).
std::optional<std::string> size_limit_message(CURLcode code, std::string_view error_text,
                                              bool request_sent, std::size_t url_bytes) {
    if (code == CURLE_RECV_ERROR && error_text.starts_with("Too large response headers"))
        return client_failure_reason(ClientFault::headers_too_large, error_text);
    if (code == CURLE_OUT_OF_MEMORY && error_text.empty()) {
        if (!request_sent) return request_too_long_text(static_cast<long long>(url_bytes));
        return header_line_too_long_text(CURL_MAX_HTTP_HEADER);
    }
    return std::nullopt;
}

}  // namespace

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

template <typename Value>
void HttpSession::set(CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(_easy, option, value);
    if (code != CURLE_OK && _setup_error.empty())
        _setup_error = client_failure(code, curl_easy_strerror(code));
}

HttpSession::HttpSession(const CrawlSettings& settings, CURLM* multi, CURLSH* share,
                         FailedLookups* lookups)
    : _settings(settings), _multi(multi), _lookups(lookups) {
    init_curl_once();
    _easy = curl_easy_init();
    if (!_multi || !_easy) {
        _setup_error = TEXT_NO_SESSION;
        return;
    }
    if (share) set(CURLOPT_SHARE, share);
    const std::string user_agent = "User-Agent: " + std::string(USER_AGENT);
    for (const char* header : {user_agent.c_str(), "Accept: */*", "Connection: keep-alive"}) {
        curl_slist* longer = curl_slist_append(_headers, header);
        if (!longer) {
            _setup_error = TEXT_NO_SESSION;
            return;
        }
        _headers = longer;
    }

    set(CURLOPT_HTTPHEADER, _headers);
    set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    set(CURLOPT_COOKIEFILE, "");      // cookie store in memory
    set(CURLOPT_FOLLOWLOCATION, 0L);  // followed hop by hop, see hop_done()
    // Every hop is a URL of its own here, so this also keeps redirects to http and https.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // Windows keeps its trusted roots in its own certificate store, not in a file; curl reads
    // them from there with this, and ignores it elsewhere.
    set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    set(CURLOPT_NOSIGNAL, 1L);
    // Name answers are kept for the run. With an expiry, libcurl walks its whole cache after
    // every transfer to prune it, so a page linking to thousands of hosts cost time that grew
    // with the square of the host count; a run is short next to how long a name keeps its
    // address.
    set(CURLOPT_DNS_CACHE_TIMEOUT, -1L);
    // An aborted lookup must not make cleanup wait for the resolver thread.
    set(CURLOPT_QUICK_EXIT, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(_settings.timeout_seconds * 1000));

    set(CURLOPT_WRITEFUNCTION, &HttpSession::on_write);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_HEADERFUNCTION, &HttpSession::on_header);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &HttpSession::on_progress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_PREREQFUNCTION, &HttpSession::on_prereq);
    set(CURLOPT_PREREQDATA, this);
    set(CURLOPT_RESOLVER_START_FUNCTION, &HttpSession::on_resolver_start);
    set(CURLOPT_RESOLVER_START_DATA, this);
}

HttpSession::~HttpSession() {
    cancel();
    if (_easy) curl_easy_cleanup(_easy);
    curl_slist_free_all(_headers);
}

void HttpSession::abort() {
    _aborted = true;
    if (_multi) curl_multi_wakeup(_multi);
}

std::optional<HttpResponse> HttpSession::begin(const std::string& url, Method method) {
    std::optional<std::string> wire = wire_form(url);
    if (wire) return begin_wire(std::move(*wire), method);
    if (_aborted) return failed_response(Failure::aborted, std::string(TEXT_REQUEST_ABORTED));
    if (!_setup_error.empty()) return failed_response(Failure::other, _setup_error);
    return failed_response(Failure::other, refused_address_message(url));
}

std::optional<HttpResponse> HttpSession::begin_wire(std::string wire_url, Method method) {
    if (_aborted) return failed_response(Failure::aborted, std::string(TEXT_REQUEST_ABORTED));
    if (!_setup_error.empty()) return failed_response(Failure::other, _setup_error);
    _pending.reset();
    _limited.reset();
    _rules.emplace(method == Method::check ? Purpose::check : Purpose::fetch, ask_of(method),
                   std::move(wire_url));
    return start_request(_rules->address(), _rules->first_ask());
}

std::optional<HttpResponse> HttpSession::start_request(const std::string& wire_url, Ask ask) {
    const CURLcode chosen = ask == Ask::head ? curl_easy_setopt(_easy, CURLOPT_NOBODY, 1L)
                                             : curl_easy_setopt(_easy, CURLOPT_HTTPGET, 1L);
    if (chosen != CURLE_OK)
        return failed_response(Failure::other, client_failure(chosen, curl_easy_strerror(chosen)));
    _ask = ask;
    _data_wait = _rules->data_wait(_settings.timeout_seconds, _settings.head_timeout_seconds);
    _request_deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(REQUEST_LIMIT_TIMEOUTS * _data_wait));
    return start_hop(wire_url);
}

// Redirects are followed here, one transfer per hop, so that every hop starts with fresh
// state: its own connect time-out and wait for data, its own Content-Type, and only the
// five redirect codes followed, each with the method kept. What comes next, RequestRules says.
std::optional<HttpResponse> HttpSession::hop_done(CURLcode code) {
    return with_waits(hop_outcome(code));
}

std::optional<HttpResponse> HttpSession::with_waits(std::optional<HttpResponse> response) {
    if (response && _rules) response->waits = _rules->waits();
    return response;
}

std::optional<HttpResponse> HttpSession::hop_outcome(CURLcode code) {
    cancel();
    Hop hop = finish_hop(code);
    HttpResponse response;
    if (hop.failure != Failure::none) {
        response = failed_response(hop.failure, std::move(hop.message), hop.fault);
        response.unanswered = hop.unanswered;
        // Not a proxy's name, nor a lookup cut short: the host's own name does not resolve.
        if (_lookups && code == CURLE_COULDNT_RESOLVE_HOST &&
            hop.fault == ConnectionFault::host_not_found)
            _lookups->note(_hop_url, response.message);
    } else {
        response.status = hop.status;
        response.content_type = std::move(_transfer.head.content_type);
        response.retry_after = std::move(_transfer.head.retry_after);
        response.mitigation = std::move(_transfer.head.mitigation);
        response.asks_login = _transfer.head.asks_login;
        response.refresh = std::move(_transfer.head.refresh);
        if (_ask == Ask::get_page && !_transfer.not_html && !hop.redirect_to) {
            response.body = std::move(_transfer.body);
            // A page that sends the browser on is a redirect; RequestRules says whether.
            if (response.status >= 200 && response.status <= 299)
                response.page_refresh = page_refresh(response.body, response.content_type);
        }
    }
    return next_step(std::move(response), std::move(hop.redirect_to));
}

std::optional<HttpResponse> HttpSession::next_step(HttpResponse response,
                                                   std::optional<std::string> redirect_to) {
    // The hop just answered, when a redirect led there; kept also in a rate-limited answer that
    // a stop makes final.
    if (_rules->hop_address() != _rules->address()) {
        response.final_url = _rules->hop_address();
        response.redirects = _rules->redirects();
    }
    NextStep step = _rules->next(response, redirect_to, static_cast<long long>(std::time(nullptr)));
    switch (step.kind) {
        case NextStep::Kind::verdict:
            return response;
        case NextStep::Kind::fail:
            return failed_response(step.failure, std::move(step.message));
        case NextStep::Kind::follow:
        case NextStep::Kind::ask_anew:
            // The rate-limited answer is the response if the wait is ended unasked.
            if (step.wait) _limited = std::move(response);
            _pending = std::move(step);
            return std::nullopt;
    }
    return response;
}

const std::string& HttpSession::redirect_target() const {
    static const std::string none;
    return _pending ? _pending->url : none;
}

std::optional<HttpResponse> HttpSession::follow() {
    if (!_pending) return std::nullopt;
    const NextStep step = std::move(*std::exchange(_pending, std::nullopt));
    _limited.reset();
    if (step.kind == NextStep::Kind::follow) return with_waits(start_hop(step.url));
    return with_waits(start_request(step.url, step.ask));
}

std::optional<double> HttpSession::retry_wait() const {
    return _pending ? _pending->wait : std::nullopt;
}

HttpResponse HttpSession::end_wait() {
    _pending.reset();
    HttpResponse response = _limited ? std::move(*_limited) : HttpResponse{};
    _limited.reset();
    if (_rules) response.waits = _rules->waits();
    return response;
}

bool HttpSession::timed_out(Clock::time_point now) {
    // The status is known: a body not wanted that is late is not waited for.
    if (_transfer.draining) return now >= _transfer.drain_until;
    // curl's own time-out covers connecting; a stall after that is ours to spot, since
    // curl would report it with the same code.
    if (_transfer.phase == Phase::waiting &&
        now - _transfer.last_activity > std::chrono::duration<double>(_data_wait))
        _transfer.read_timed_out = true;
    if (now >= _transfer.deadline) _transfer.over_time = true;
    return _transfer.read_timed_out || _transfer.over_time;
}

void HttpSession::cancel() {
    if (!_in_multi) return;
    curl_multi_remove_handle(_multi, _easy);
    curl_easy_setopt(_easy, CURLOPT_ERRORBUFFER, nullptr);
    _in_multi = false;
}

std::optional<HttpResponse> HttpSession::start_hop(const std::string& wire_url) {
    const Clock::time_point started = Clock::now();
    _transfer = Transfer{.ask = _ask, .last_activity = started, .sent = started};
    _transfer.deadline =
        std::min(started + std::chrono::duration_cast<Clock::duration>(
                               HOP_LIMIT_TIMEOUTS * std::chrono::duration<double>(_data_wait)),
                 _request_deadline);
    _hop_url = wire_url;
    if (std::optional<std::string> unresolved =
            _lookups ? _lookups->find(wire_url) : std::nullopt) {
        // The name did not resolve earlier in the run: the same answer, with no request.
        std::optional<HttpResponse> response =
            next_step(failed_response(Failure::connection, std::move(*unresolved),
                                      ConnectionFault::host_not_found),
                      std::nullopt);
        return response ? std::move(response) : follow();
    }
    _error_text[0] = '\0';
    for (const CURLcode code : {curl_easy_setopt(_easy, CURLOPT_ERRORBUFFER, _error_text),
                                curl_easy_setopt(_easy, CURLOPT_URL, wire_url.c_str())}) {
        if (code != CURLE_OK) {
            curl_easy_setopt(_easy, CURLOPT_ERRORBUFFER, nullptr);
            return failed_response(Failure::other, client_failure(code, curl_easy_strerror(code)));
        }
    }
    if (const CURLMcode added = curl_multi_add_handle(_multi, _easy); added != CURLM_OK) {
        curl_easy_setopt(_easy, CURLOPT_ERRORBUFFER, nullptr);
        return failed_response(Failure::other, client_failure_reason(ClientFault::unknown,
                                                                     curl_multi_strerror(added)));
    }
    _in_multi = true;
    return std::nullopt;
}

HttpSession::Hop HttpSession::finish_hop(CURLcode code) {
    long connects = 0;
    if (curl_easy_getinfo(_easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
        _connections_opened += static_cast<int>(connects);

    auto failed_hop = [](Failure failure, std::string message) {
        Hop hop;
        hop.failure = failure;
        hop.message = std::move(message);
        return hop;
    };
    Hop hop;
    if (_aborted) return failed_hop(Failure::aborted, std::string(TEXT_REQUEST_ABORTED));
    // The final headers were all that was wanted: reading the rest, or cutting it, changes
    // nothing.
    if (_transfer.draining) code = CURLE_OK;
    if (_transfer.read_timed_out) {
        Hop silent = failed_hop(Failure::read_timeout, no_data_text(_data_wait));
        silent.unanswered = !_transfer.answered;
        return silent;
    }
    if (_transfer.over_time) {
        const double limit =
            _transfer.deadline == _request_deadline ? REQUEST_LIMIT_TIMEOUTS : HOP_LIMIT_TIMEOUTS;
        return failed_hop(Failure::read_timeout, no_answer_within_text(limit * _data_wait));
    }
    if (_transfer.too_large) {
        return failed_hop(Failure::body_too_large,
                          body_too_large_text(_settings.max_body_bytes >> 20));
    }
    // Our callbacks stop a transfer on purpose once its status is all that is wanted; and a
    // redirect's body is not wanted at all, so a failure to read it changes nothing.
    if (code == CURLE_WRITE_ERROR && _transfer.stopped) code = CURLE_OK;
    if (_transfer.headers_done && final_is_redirect()) code = CURLE_OK;
    if (code != CURLE_OK) {
        if (!_transfer.headers_done) {
            long sent = 0;
            const bool request_sent =
                curl_easy_getinfo(_easy, CURLINFO_REQUEST_SIZE, &sent) != CURLE_OK || sent > 0;
            if (std::optional<std::string> message =
                    size_limit_message(code, _error_text, request_sent, _hop_url.size()))
                return failed_hop(Failure::other, std::move(*message));
        }
        std::string message = _error_text[0] ? _error_text : curl_easy_strerror(code);
        const std::optional<ConnectionFault> fault = connection_fault(code);
        // A connection failure's words are added where it is told; any other is told here.
        if (!fault) message = client_failure(code, message);
        Hop failed = failed_hop(fault ? Failure::connection : Failure::other, std::move(message));
        failed.fault = fault.value_or(ConnectionFault::unknown);
        return failed;
    }
    long status = 0;
    if (const CURLcode got = curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
        got != CURLE_OK)
        return failed_hop(Failure::other, client_failure(got, curl_easy_strerror(got)));
    hop.status = static_cast<int>(status);
    if (final_is_redirect()) {
        // Our own resolution, as links on pages are resolved: the client's would send "" and a
        // bare "#x" to the parent folder.
        hop.redirect_to = resolve_reference(_hop_url, _transfer.head.location);
        if (!hop.redirect_to)
            return failed_hop(Failure::other, refused_address_message(_transfer.head.location));
    }
    return hop;
}

bool HttpSession::final_is_redirect() const {
    return is_redirect(_transfer.head.status) && _transfer.head.has_location();
}

size_t HttpSession::on_write(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<HttpSession*>(self_ptr);
    const size_t bytes = size * count;
    self->mark_activity();
    // The body of a redirect is dropped (the progress bound still limits it); HEAD has none,
    // and the other requests stopped at the end of the final headers unless they want it.
    if (self->_transfer.ask != Ask::get_page || self->final_is_redirect() ||
        self->_transfer.draining)
        return bytes;
    if (static_cast<long long>(self->_transfer.body.size() + bytes) >
        self->_settings.max_body_bytes) {
        self->_transfer.too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (self->_transfer.body.empty()) {
        // Room for the whole body at once, within the bound: no copies while it grows. Only
        // now, once the page is known to be kept: not for a redirect's or a skipped body.
        const std::optional<long long> known = self->_transfer.head.content_length;
        if (known && *known <= self->_settings.max_body_bytes)
            self->_transfer.body.reserve(static_cast<std::size_t>(*known));
    }
    self->_transfer.body.append(data, bytes);
    return bytes;
}

size_t HttpSession::on_header(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<HttpSession*>(self_ptr);
    const size_t bytes = size * count;
    self->mark_activity();
    Transfer& transfer = self->_transfer;
    transfer.answered = true;
    const ResponseHead::Line kind = transfer.head.read(std::string_view(data, bytes));
    if (kind != ResponseHead::Line::end || transfer.head.status < 200) return bytes;
    transfer.headers_done = true;
    if (self->final_is_redirect()) {
        // Only the Location is wanted. A body that could be endless, or a compression bomb, is
        // not read at all: the transfer ends here and its connection is closed.
        const bool small_body = transfer.head.content_length &&
                                *transfer.head.content_length <= REDIRECT_BODY_KEPT_BYTES;
        if (transfer.ask != Ask::head && !small_body) {
            transfer.stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return bytes;
    }
    // The end of the final headers: a status check needs no body, and a page that is not HTML
    // is skipped, so neither is kept or decoded.
    const bool not_html =
        transfer.ask == Ask::get_page && !HttpResponse::is_html_type(transfer.head.content_type);
    if (transfer.ask != Ask::get_status && !not_html) return bytes;
    transfer.not_html = not_html;
    if (body_worth_draining(transfer.head)) {
        const Clock::time_point now = Clock::now();
        const auto bound = [](double seconds) {
            return std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(seconds));
        };
        const Clock::duration wait =
            std::min(std::clamp(now - transfer.sent, bound(DRAIN_WAIT_MIN), bound(DRAIN_WAIT_MAX)),
                     bound(self->_data_wait));
        transfer.drain_until = std::min(now + wait, transfer.deadline);
        transfer.draining = true;
        return bytes;
    }
    transfer.stopped = true;
    return CURL_WRITEFUNC_ERROR;
}

int HttpSession::on_progress(void* self_ptr, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* self = static_cast<HttpSession*>(self_ptr);
    if (self->_aborted) return 1;
    if (dlnow != self->_transfer.last_dlnow) {
        self->_transfer.last_dlnow = dlnow;
        self->mark_activity();
    }
    // Bodies that curl reads and drops itself (those of followed redirects) count too.
    if (dlnow > self->_settings.max_body_bytes) {
        self->_transfer.too_large = true;
        return 1;
    }
    return 0;
}

int HttpSession::on_resolver_start(void*, void*, void* self_ptr) {
    auto* self = static_cast<HttpSession*>(self_ptr);
    ++self->_lookups_started;
    // Non-zero ends the lookup before it starts: the client then fails it as unresolved.
    return never_resolves(lookup_name(self->_hop_url)) ? 1 : 0;
}

int HttpSession::on_prereq(void* self_ptr, char*, char*, int, int) {
    auto* self = static_cast<HttpSession*>(self_ptr);
    self->_transfer.phase = Phase::waiting;
    self->mark_activity();
    self->_transfer.sent = self->_transfer.last_activity;
    return CURL_PREREQFUNC_OK;
}

}  // namespace tarvilon
