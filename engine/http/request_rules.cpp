#include "http/request_rules.h"

#include <algorithm>

#include "html/declarative_refresh.h"
#include "http/link_check.h"
#include "results/run_texts.h"
#include "url/url_rules.h"

namespace tarvilon {

std::string refused_address_message(std::string_view url) {
    return refused_address_text(display_form(url));
}

RequestRules::RequestRules(Purpose purpose, Ask ask, std::string wire_url)
    : _purpose(purpose),
      _first(purpose == Purpose::check ? Ask::head : ask),
      _asking(_first),
      _address(std::move(wire_url)),
      _hop_address(_address) {}

NextStep RequestRules::ask_anew(Ask ask, std::optional<double> wait) {
    _asking = ask;
    _redirects = 0;
    _hop_address = _address;
    return {.kind = NextStep::Kind::ask_anew, .ask = ask, .url = _address, .wait = wait};
}

double RequestRules::data_wait(double timeout, double head_timeout) const {
    if (_purpose == Purpose::check && _asking == Ask::head) return std::min(timeout, head_timeout);
    return timeout;
}

NextStep RequestRules::follow(const std::string& target) {
    if (_redirects == MAX_REDIRECTS) {
        return {.kind = NextStep::Kind::fail,
                .failure = Failure::too_many_redirects,
                .message = "Maximum (" + std::to_string(MAX_REDIRECTS) + ") redirects followed"};
    }
    ++_redirects;
    std::optional<std::string> wire = wire_form(target);
    if (!wire) {
        return {.kind = NextStep::Kind::fail,
                .failure = Failure::other,
                .message = refused_address_message(target)};
    }
    _hop_address = *wire;
    return {.kind = NextStep::Kind::follow, .ask = _asking, .url = std::move(*wire)};
}

std::optional<std::string> RequestRules::refresh_target(const HttpResponse& answer) const {
    if (!answer.ok() || answer.status < 200 || answer.status > 299) return std::nullopt;
    // The header counts first, as a browser reads it before the page; then the page's meta.
    std::optional<DeclarativeRefresh> refresh;
    if (answer.refresh) refresh = parse_declarative_refresh(*answer.refresh);
    if (!refresh) refresh = answer.page_refresh;
    if (!refresh || !refresh->url || refresh->delay_seconds > MAX_REFRESH_DELAY)
        return std::nullopt;
    std::optional<std::string> target = resolve_reference(_hop_address, *refresh->url);
    // A refresh to the page itself only reloads it: the page is the answer.
    if (!target || wire_form(*target) == _hop_address) return std::nullopt;
    return target;
}

NextStep RequestRules::next(const HttpResponse& answer,
                            const std::optional<std::string>& redirect_to, long long now) {
    // Some servers (and proxies) never answer a HEAD while a GET gets its answer at once: as
    // the browser asks, so the check asks once more. Only a HEAD left without a byte of answer
    // (one that trickles in is answered, slowly), so at most once.
    if (_purpose == Purpose::check && _asking == Ask::head && answer.unanswered)
        return ask_anew(Ask::get_status);
    if (!answer.ok()) return {.kind = NextStep::Kind::verdict};
    if (redirect_to) return follow(*redirect_to);
    // A browser follows a Refresh header as it follows a redirect, a HEAD's as well as a GET's.
    if (std::optional<std::string> refreshed = refresh_target(answer)) return follow(*refreshed);
    // A rate limit, on a check or a page alike: asked again, the same request at its own
    // address, once the transport has waited (and kept the host waiting too).
    if (std::optional<double> wait = rate_limit_wait(answer, _retries, _waited, now)) {
        ++_retries;
        _waited += *wait;
        _waits.push_back(*wait);
        return ask_anew(_asking, wait);
    }
    if (_purpose != Purpose::check) return {.kind = NextStep::Kind::verdict};
    // The GET replacing the HEAD, at the link's own address, is closed before its body is read.
    if (_asking == Ask::head && head_needs_get(answer)) return ask_anew(Ask::get_status);
    return {.kind = NextStep::Kind::verdict};
}

}  // namespace tarvilon
