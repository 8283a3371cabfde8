#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Address rules of the crawl. All texts are UTF-8.
namespace tarvilon {

// The lenient split of an address into its components, as the crawl's address parser sees it.
struct UrlParts {
    std::string scheme;          // as written (not lower-cased)
    std::string host_part;       // authority: user information, host and port, exactly as written
    bool has_authority = false;  // "//" followed the scheme
    std::string path;
    std::string params;  // after the first ";" of the last path segment, without the ";"
    std::optional<std::string> query;     // without the "?"
    std::optional<std::string> fragment;  // without the "#"
};

// Splits `url` (tab, LF and CR removed; C0 controls and spaces at either end dropped; in an
// http or https address "\" read as "/" before the query, and any number of slashes after the
// scheme, none too, leading to the host, as browsers read it: "http:h" is host h). Returns
// nothing when the parser rejects the address: an unbalanced "[" or "]" in the host part, a
// bracketed host that is neither an IPv6 address nor an IPvFuture literal, or a host part whose
// characters change into "/", "?", "#", "@" or ":" under NFKC normalisation.
std::optional<UrlParts> split_url(std::string_view url);

// The normal form as written: scheme lower-cased, host part as written, the path as written,
// a trailing "/" and parameters included ("/" when empty), an empty query dropped, fragment
// dropped. A rejected
// address comes back unchanged. The result is always scheme "://" host part path..., also
// without a host part: "mailto:x" gives "mailto://x", which the crawl's http(s) test then drops.
// What an address is shown as.
std::string normalize_url_as_written(std::string_view url);

// The normal form, one for each resource: normalize_url_as_written with every run of escapes
// after the host part that spells well-formed UTF-8 outside ASCII (hex digits in either case)
// written out as those characters, so that "/%D1%81" and "/с", one request on the wire, are one
// address. Escapes of ASCII and of ill-formed UTF-8 stay as written.
std::string normalize_url(std::string_view url);

// The host part of `url`, or nothing when the parser rejects it.
std::optional<std::string> host_part(std::string_view url);

// Whether the host part of `url` equals `base_domain` as exact text; false when rejected.
bool same_domain(std::string_view url, std::string_view base_domain);

// RFC 3986 section 5.2 reference resolution of `reference` against the absolute `base`,
// lenient as browsers are with what real pages contain: text is kept as written (spaces,
// non-ASCII), only tab, LF and CR vanish, and spaces and controls at either end; in an http(s)
// reference, or one without a scheme on an http(s) base, "\" is "/" before the query, so
// "\\h\x" names host h. A reference whose scheme equals the base's (in any case) and that
// has no "//" is read as relative, the backward-compatible reading of 5.2.2, so "http:g" on an
// http page gives ".../g"; on another page an http(s) reference names a host after any number
// of slashes ("http:/g" and "http:g" give "http://g"), as the URL Standard reads it. Nothing
// when base, reference or result is rejected.
std::optional<std::string> resolve_reference(std::string_view base, std::string_view reference);

// One href of a page as the crawl takes it: the normal form of its resolution, without the
// fragment, and that address's host part.
struct ResolvedLink {
    std::string address;  // normalize_url of resolve_reference's result cut before its "#"
    std::string written;  // normalize_url_as_written of the same: what the link is shown as
    std::size_t host_begin = 0;
    std::size_t host_size = 0;

    // The host part of `address` (as host_part gives it for an http or https address).
    std::string_view host_part() const {
        return std::string_view(address).substr(host_begin, host_size);
    }
};

// Resolves the hrefs found on one page against its base, which it parses once rather than
// once per href, and normalises each result without splitting it again. On a page in a legacy
// encoding (`page_encoding`, a name from base/encoding_labels.h) the query an http or https
// href writes is encoded as browsers send it from there (encode_query); path and host stay
// UTF-8 text, which the wire form encodes.
class LinkResolver {
  public:
    // `base` is the base itself: a page without a base element.
    explicit LinkResolver(std::string_view base, std::string_view page_encoding = "UTF-8");
    // The document base of a page: its first `base` element's href resolved against the page
    // address (a query it writes encoded as the links' are), or the page address when there is
    // no such href or it does not resolve.
    LinkResolver(std::string_view page, std::optional<std::string_view> base_href,
                 std::string_view page_encoding);
    ~LinkResolver();
    LinkResolver(const LinkResolver&) = delete;
    LinkResolver& operator=(const LinkResolver&) = delete;

    // Nothing when resolve_reference(base, reference) gives nothing.
    std::optional<ResolvedLink> resolve(std::string_view reference) const;
    // The same into `link`, whose strings keep their buffers from one href to the next: false
    // (and `link` left in no particular state) when that gives nothing.
    bool resolve(std::string_view reference, ResolvedLink& link) const;

  private:
    // The resolution of a plain relative reference (a path, query and fragment in printable
    // ASCII, nothing to re-read), written straight into one string: false for any other.
    bool resolve_plain(std::string_view reference, ResolvedLink& link) const;
    // The same for an absolute http or https address in printable ASCII with a plain host part
    // and no dot segments, the way of most links to other sites.
    bool resolve_absolute(std::string_view reference, ResolvedLink& link) const;

    struct Base;
    std::unique_ptr<const Base> _base;  // empty when the parser rejects the base
    std::string _query_encoding;        // empty when queries stay UTF-8
};

// Appends `text` with every byte that may not stand in a URL as %XX: controls, space, DEL,
// non-ASCII, " < > \ ^ ` { | }, a "%" that starts no escape, and the bytes of `also`; existing
// escapes are kept.
void append_wire_encoded(std::string& out, std::string_view text, std::string_view also);

// The form sent on the wire: a non-ASCII host in IDNA (ACE) form, ASCII hosts and bracketed
// literals as written; in user information, path and query every byte that may not stand in a
// URL (controls, space, DEL, non-ASCII, " < > \ ^ ` { | }, a "%" that starts no escape, and "@"
// in user information) as %XX; existing escapes kept; the fragment dropped. Nothing when the
// host is not valid IDNA or the parser rejects the address.
std::optional<std::string> wire_form(std::string_view url);

// The address as shown: a non-empty password in the user information replaced by "***", "~"
// and a tag of eight hex digits ("user:***~1f0c9a7e@host"), so that addresses that differ only
// in their password stay apart. The tag is the same for the same password throughout the
// process and says nothing about the password itself. Every other character stays, also in a
// rejected address; an address already in this form comes back unchanged.
std::string display_form(std::string_view url);

}  // namespace tarvilon
