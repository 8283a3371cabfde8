#include "http/failed_lookups.h"

#include "http/host_scheduler.h"
#include "url/url_rules.h"

namespace tarvilon {

std::string lookup_name(std::string_view wire_url) {
    return politeness_host(host_part(wire_url).value_or(""));
}

namespace {

// The host name as the address spells it: without user information and port.
std::string_view spelled_name(std::string_view wire_url) {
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
