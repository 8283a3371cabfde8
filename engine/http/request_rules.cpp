#include "http/request_rules.h"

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

NextStep RequestRules::next(const HttpResponse& answer,
                            const std::optional<std::string>& redirect_to, long long now) {
    if (!answer.ok()) return {.kind = NextStep::Kind::verdict};
    if (redirect_to) {
        if (_redirects == MAX_REDIRECTS) {
            return {
                .kind = NextStep::Kind::fail,
                .failure = Failure::too_many_redirects,
                .message = "Maximum (" + std::to_string(MAX_REDIRECTS) + ") redirects followed"};
        }
        ++_redirects;
        std::optional<std::string> wire = wire_form(*redirect_to);
        if (!wire) {
            return {.kind = NextStep::Kind::fail,
                    .failure = Failure::other,
                    .message = refused_address_message(*redirect_to)};
        }
        _hop_address = *wire;
        return {.kind = NextStep::Kind::follow, .ask = _asking, .url = std::move(*wire)};
    }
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
