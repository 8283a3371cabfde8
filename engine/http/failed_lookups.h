#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvilon {

// The host name a request looks up: that of the wire form's host part, without user
// information and port, ASCII letters lower-cased ("" when the address has none).
std::string lookup_name(std::string_view wire_url);

// Whether `url` is plainly "http://" or "https://" and a host name of lower-case ASCII letters,
// digits, "." and "-" (perhaps a port) before its path: such an address names its host as its
// wire form does, so its failed lookup is found without making the wire form.
bool names_plain_host(std::string_view url);

// Names under "invalid" never resolve (RFC 6761): they are not looked up at all, so no query
// leaves the machine for them.
bool never_resolves(std::string_view name);

// The names whose lookup failed in this run, with the client's words for it. libcurl keeps no
// failed lookup and would ask the resolver anew (a thread each) for every link to such a host;
// the run answers them from here instead: no request, so no one to wait for.
class FailedLookups {
  public:
    void note(std::string_view wire_url, std::string message);
    // The client's words for the failed lookup of the address's host name, as it would word
    // them for this address (the name spelled as there); none when the name did not fail.
    std::optional<std::string> find(std::string_view wire_url) const;

  private:
    struct Failed {
        std::string message;
        std::string spelled;  // the name as the message spells it, at its end
    };
    std::unordered_map<std::string, Failed> _failed;  // by lookup_name
};

}  // namespace tarvilon
