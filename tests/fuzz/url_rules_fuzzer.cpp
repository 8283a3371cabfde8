// Address rules on arbitrary text: no crash, no sanitizer report, normalising keeps the host
// part and the request on the wire, and a page's LinkResolver gives what resolving, cutting and
// normalising give, also with a base element's href. The input is split at its first three line
// breaks into an address, a reference, a base-domain text and a base href.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "url/url_rules.h"

namespace {

// `text` with the hex digits of its escapes in upper case.
std::optional<std::string> upper_escapes(std::optional<std::string> text) {
    if (!text) return text;
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 0; i + 2 < text->size(); ++i) {
        if ((*text)[i] != '%' || !hex((*text)[i + 1]) || !hex((*text)[i + 2])) continue;
        for (std::size_t j = i + 1; j <= i + 2; ++j)
            (*text)[j] = static_cast<char>(std::toupper(static_cast<unsigned char>((*text)[j])));
    }
    return text;
}

// Whether `normal` is the host part `written` normalises to: its user information as written, its
// host and port in any letter case (hosts are kept in lower case, as browsers serialise them).
bool same_host_part(std::string_view written, std::string_view normal) {
    const std::size_t at = written.rfind('@');
    const std::size_t host = at == std::string_view::npos ? 0 : at + 1;
    if (normal.size() != written.size() || normal.substr(0, host) != written.substr(0, host))
        return false;
    for (std::size_t i = host; i < written.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(written[i])) !=
            std::tolower(static_cast<unsigned char>(normal[i])))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\n');
    const std::string_view url = input.substr(0, first);
    const std::string_view rest =
        first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
    const std::size_t second = rest.find('\n');
    const std::string_view reference = rest.substr(0, second);
    const std::string_view tail =
        second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
    const std::size_t third = tail.find('\n');
    const std::string_view domain = tail.substr(0, third);
    const std::optional<std::string_view> base_href =
        third == std::string_view::npos ? std::nullopt
                                        : std::optional<std::string_view>(tail.substr(third + 1));

    using namespace tarvilon;
    const std::string normal = normalize_url(url);
    // The crawl classifies web links by the host part of their normal form: normalising
    // must never move text into or out of it.
    const bool web = normal.starts_with("http://") || normal.starts_with("https://");
    if (const auto host = host_part(url); web && host) {
        const std::optional<std::string> normal_host = host_part(normal);
        if (!normal_host || !same_host_part(*host, *normal_host)) std::abort();
    }
    // One address, one request: the written form differs at most in the case of hex digits.
    const std::string as_written = normalize_url_as_written(url);
    if (host_part(as_written) != host_part(normal)) std::abort();
    if (upper_escapes(wire_form(normal)) != upper_escapes(wire_form(as_written))) std::abort();
    (void)same_domain(url, domain);
    (void)host_part(url);
    (void)wire_form(url);
    (void)display_form(url);
    const std::optional<std::string> resolved = resolve_reference(url, reference);
    if (resolved) (void)wire_form(*resolved);
    const LinkResolver resolver(url);
    const std::optional<ResolvedLink> link = resolver.resolve(reference);
    if (link.has_value() != resolved.has_value()) std::abort();
    // Resolved into a link that holds an earlier result, as the walk reuses one.
    ResolvedLink reused;
    (void)resolver.resolve(domain, reused);
    if (resolver.resolve(reference, reused) != link.has_value()) std::abort();
    if (link && (reused.address != link->address || reused.written != link->written ||
                 reused.host_part() != link->host_part()))
        std::abort();
    if (resolved) {
        const std::string cut = resolved->substr(0, resolved->find('#'));
        if (link->address != normalize_url(cut)) std::abort();
        if (link->written != normalize_url_as_written(cut)) std::abort();
        const bool web_link =
            link->address.starts_with("http://") || link->address.starts_with("https://");
        if (web_link && host_part(link->address) != link->host_part()) std::abort();
    }
    // With a base element: the href resolved against the page is the base, when it resolves.
    if (base_href) {
        const std::optional<std::string> document_base = resolve_reference(url, *base_href);
        const std::optional<ResolvedLink> with_base =
            LinkResolver(url, base_href, "UTF-8").resolve(reference);
        const std::optional<ResolvedLink> expected =
            LinkResolver(document_base ? std::string_view(*document_base) : url).resolve(reference);
        if (with_base.has_value() != expected.has_value()) std::abort();
        if (with_base &&
            (with_base->address != expected->address || with_base->written != expected->written ||
             with_base->host_part() != expected->host_part()))
            std::abort();
    }
    return 0;
}
