// Address rules on arbitrary text: no crash, no sanitizer report, normalising keeps the host
// part, and a page's LinkResolver gives what resolving, cutting and normalising give. The input is
// split at its first two line breaks into an address, a reference and a base-domain text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "url/url_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\n');
    const std::string_view url = input.substr(0, first);
    const std::string_view rest =
        first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
    const std::size_t second = rest.find('\n');
    const std::string_view reference = rest.substr(0, second);
    const std::string_view domain =
        second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);

    using namespace tarvilon;
    const std::string normal = normalize_url(url);
    // The crawl classifies web links by the host part of their normal form: normalising
    // must never move text into or out of it.
    const bool web = normal.starts_with("http://") || normal.starts_with("https://");
    if (const auto host = host_part(url); web && host && host_part(normal) != host) std::abort();
    (void)same_domain(url, domain);
    (void)host_part(url);
    (void)wire_form(url);
    (void)display_form(url);
    const std::optional<std::string> resolved = resolve_reference(url, reference);
    if (resolved) (void)wire_form(*resolved);
    const std::optional<ResolvedLink> link = LinkResolver(url).resolve(reference);
    if (link.has_value() != resolved.has_value()) std::abort();
    if (resolved) {
        const std::string cut = resolved->substr(0, resolved->find('#'));
        if (link->address != normalize_url(cut)) std::abort();
        const bool web_link =
            link->address.starts_with("http://") || link->address.starts_with("https://");
        if (web_link && host_part(link->address) != link->host_part()) std::abort();
    }
    return 0;
}
