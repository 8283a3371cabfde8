#include "http/failed_lookups.h"

#include "http/host_scheduler.h"
#include "url/url_rules.h"

namespace tarvilon {

namespace {

// The host name of an address that is plainly "http://" or "https://", a name of lower-case
// ASCII letters, digits, "." and "-", perhaps ":" and a port of digits, then "/", "?", "#" or
// the end, as most wire forms are: what host_part() and politeness_host() make of it, without
// splitting the whole address. Nothing for any other address.
std::optional<std::string_view> plain_host_name(std::string_view url) {
    std::size_t at = 0;
    if (url.starts_with("http://")) {
        at = 7;
    } else if (url.starts_with("https://")) {
        at = 8;
    } else {
        return std::nullopt;
    }
    const std::size_t begin = at;
    const auto name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    };
    while (at < url.size() && name_char(url[at])) ++at;
    const std::size_t end = at;
    if (end == begin) return std::nullopt;
    if (at < url.size() && url[at] == ':') {
        ++at;
        while (at < url.size() && url[at] >= '0' && url[at] <= '9') ++at;
    }
    if (at < url.size() && url[at] != '/' && url[at] != '?' && url[at] != '#') return std::nullopt;
    return url.substr(begin, end - begin);
}

}  // namespace

bool names_plain_host(std::string_view url) { return plain_host_name(url).has_value(); }

std::string lookup_name(std::string_view wire_url) {
    // Asked for every queued request, most of them plain: those need no parse of their own.
    if (std::optional<std::string_view> name = plain_host_name(wire_url)) return std::string(*name);
    return politeness_host(host_part(wire_url).value_or(""));
}

namespace {

// The host name as the address spells it: without user information and port.
std::string_view spelled_name(std::string_view wire_url) {
    if (std::optional<std::string_view> name = plain_host_name(wire_url)) return *name;
    const std::optional<std::string> part = host_part(wire_url);
    if (!part) return {};
    const std::size_t start = wire_url.find(*part);
    if (start == std::string_view::npos) return {};
    std::string_view host = wire_url.substr(start, part->size());
    if (std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (!host.starts_with('[')) host = host.substr(0, host.find(':'));
    return host;
}

}  // namespace

bool never_resolves(std::string_view name) {
    if (name.ends_with('.')) name.remove_suffix(1);
    return name == "invalid" || name.ends_with(".invalid");
}

void FailedLookups::note(std::string_view wire_url, std::string message) {
    std::string name = lookup_name(wire_url);
    if (name.empty()) return;
    std::string spelled(spelled_name(wire_url));
    if (!message.ends_with(spelled)) spelled.clear();
    _failed.try_emplace(std::move(name), Failed{std::move(message), std::move(spelled)});
}

std::optional<std::string> FailedLookups::find(std::string_view wire_url) const {
    if (_failed.empty()) return std::nullopt;
    auto found = _failed.find(lookup_name(wire_url));
    if (found == _failed.end()) return std::nullopt;
    const Failed& failed = found->second;
    if (failed.spelled.empty()) return failed.message;
    // The client names the host as the address spells it, in its letter case.
    std::string message = failed.message.substr(0, failed.message.size() - failed.spelled.size());
    message += spelled_name(wire_url);
    return message;
}

}  // namespace tarvilon
