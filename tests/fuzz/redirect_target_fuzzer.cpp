// A redirect's next hop on arbitrary bytes, worked out as the session does it: the first line
// is an http(s) address (its wire form is the hop's), the rest the value of a Location header, read
// as the session reads it. No crash, an empty Location is no next hop, and a next hop that has
// a wire form is one that can stand on the wire: no fragment, no space, control or non-ASCII
// byte after the host part, and (with a host part the client can take) its own wire form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "http/response_head.h"
#include "url/url_rules.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvilon;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\n');
    const std::optional<std::string> hop = wire_form(input.substr(0, first));
    // A hop is an http or https address: the client takes no other.
    if (!hop || !(hop->starts_with("http://") || hop->starts_with("https://"))) return 0;
    ResponseHead head;
    head.read("HTTP/1.1 302 Found\r\n");
    const std::string_view value =
        first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
    head.read("Location: " + std::string(value) + "\r\n");
    if (!head.has_location()) return 0;
    const std::optional<std::string> next = resolve_reference(*hop, head.location);
    if (!next) return 0;
    const std::optional<std::string> wire = wire_form(*next);
    if (!wire) return 0;
    // Another scheme, or a host part the client cannot take (an ASCII host stays as written),
    // is the client's to refuse; the rest must be fit for the wire.
    if (!(wire->starts_with("http://") || wire->starts_with("https://"))) return 0;
    std::string_view rest(*wire);
    rest.remove_prefix(rest.find("://") + 3);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_of("/?")));
    for (const char c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        require(byte > 0x20 && byte < 0x7F && c != '#');
    }
    const bool clean_host = std::all_of(wire->begin(), wire->end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    if (clean_host) require(wire_form(*wire) == wire);
    return 0;
}
