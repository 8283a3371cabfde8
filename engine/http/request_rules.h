#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_response.h"

namespace tarvilon {

// A request refused for its address; shown as everywhere else, the password hidden, also when
// the address came from a server's Location.
std::string refused_address_message(std::string_view url);

// What one request asks the server for.
enum class Ask {
    head,        // redirects followed as HEAD
    get_status,  // a GET used only for its status: closed as soon as the body begins
    get_page,    // the body is read when the final response is HTML, up to the size bound
};

// What the answers of a request are for, which decides what is asked next.
enum class Purpose {
    check,  // a link's verdict: a HEAD, a GET when the HEAD's answer is none, rate limits waited
    fetch,  // the one method asked, its redirects followed and rate limits waited (a page, or a
            // single request)
};

// What to do after an answer: the answer is the verdict, or the next request.
struct NextStep {
    enum class Kind {
        verdict,   // the answer is the response
        follow,    // the same request goes on at `url`: a redirect's hop
        ask_anew,  // a new request, `ask` at `url`, with its own redirects and time bound
        fail,      // the request fails: `failure`, `message`
    };
    Kind kind = Kind::verdict;
    Ask ask = Ask::head;
    std::string url{};  // wire form
    // For ask_anew after a rate limit: seconds to wait first (the host waits too).
    std::optional<double> wait{};
    Failure failure = Failure::none;
    std::string message{};

    friend bool operator==(const NextStep&, const NextStep&) = default;
};

// The decisions of one request, kept apart from the transport: an answer (a hop's response
// head, or its failure) in, the next step out. No clock, no network; the transport asks what
// the step says and hands back the next answer. One object per request; every rule about what
// to ask next lives here, for link checks and page fetches alike:
// - a redirect (301, 302, 303, 307, 308 with a Location) is followed, method kept, up to
//   MAX_REDIRECTS; a target the client refuses fails the request;
// - so is a 2xx whose Refresh header, or for a page fetch whose `<meta http-equiv="refresh">`,
//   sends the browser on to another address within MAX_REFRESH_DELAY; an error status is the
//   verdict whatever it refreshes to;
// - a check asks HEAD first; a 4xx or 5xx but a rate limit (head_needs_get), or a HEAD that
//   went unanswered (no byte within its wait, once), is asked anew with a GET at the link's own
//   address;
// - a rate limit, on a check or a page fetch, is asked anew after the wait rate_limit_wait()
//   gives.
class RequestRules {
  public:
    static constexpr int MAX_REDIRECTS = 30;
    // Seconds of a refresh's delay that still count as a redirect: a visitor waits a few
    // seconds to be taken on; past that, the page itself is what they are to read.
    static constexpr std::uint32_t MAX_REFRESH_DELAY = 5;

    // `wire_url` is the request's own address, in wire form. A check starts with a HEAD.
    RequestRules(Purpose purpose, Ask ask, std::string wire_url);

    // The request to make first.
    Ask first_ask() const { return _first; }
    const std::string& address() const { return _address; }

    // The answer to the hop asked last: `answer` (ok with a status, or failed), and for a
    // redirect the target it names, resolved against the hop's address. `now` in seconds since
    // the epoch, for a Retry-After given as a date.
    NextStep next(const HttpResponse& answer, const std::optional<std::string>& redirect_to,
                  long long now);

    // Seconds the hops of the request under way may go without data: a check's HEAD waits
    // at most `head_timeout`, since a GET follows when it goes unanswered.
    double data_wait(double timeout, double head_timeout) const;

    // The address the last answer came from: after redirects, where the chain ended.
    const std::string& hop_address() const { return _hop_address; }
    // Redirects followed to get there: the request asked anew starts again from none.
    int redirects() const { return _redirects; }
    // Seconds waited for rate limits so far, one per wait.
    const std::vector<double>& waits() const { return _waits; }

  private:
    NextStep ask_anew(Ask ask, std::optional<double> wait = std::nullopt);
    // The same request goes on at `target`, an absolute address, as a redirect's next hop.
    NextStep follow(const std::string& target);
    // Where the answer's refresh sends the browser on to, when it counts as a redirect.
    std::optional<std::string> refresh_target(const HttpResponse& answer) const;

    Purpose _purpose;
    Ask _first;
    Ask _asking;  // the method of the request under way
    std::string _address;
    std::string _hop_address;
    int _redirects = 0;  // of the request under way
    int _retries = 0;    // after rate limits
    double _waited = 0;  // seconds those retries waited in all
    std::vector<double> _waits;
};

}  // namespace tarvilon
