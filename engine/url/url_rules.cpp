#include "url/url_rules.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/ascii_text.h"
#include "base/utf8.h"
#include "url/query_encoding.h"

namespace tarvilon {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_scheme_char(char c) {
    return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}

// The schemes whose addresses are read as browsers read them where that differs from the
// generic syntax: "\" stands for "/".
bool is_special_scheme(std::string_view scheme) {
    return equals_ignoring_ascii_case(scheme, "http") ||
           equals_ignoring_ascii_case(scheme, "https");
}

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An address split into the components of reference resolution: the path still carries its
// parameters, and "defined but empty" is kept apart from "absent" for query and fragment.
struct RawParts {
    std::string scheme;  // empty: no scheme
    bool has_authority = false;
    std::string authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Strict dotted quad as address libraries read it: four decimal octets, no leading zeros.
bool is_ipv4(std::string_view s) {
    int octets = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t dot = s.find('.', pos);
        const std::string_view octet =
            s.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        if (octet.empty() || octet.size() > 3 || !std::all_of(octet.begin(), octet.end(), is_digit))
            return false;
        if (octet.size() > 1 && octet[0] == '0') return false;
        int value = 0;
        for (char c : octet) value = value * 10 + (c - '0');
        if (value > 255) return false;
        ++octets;
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    return octets == 4;
}

std::vector<std::string_view> split_on(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t next = s.find(sep, pos);
        if (next == std::string_view::npos) {
            out.push_back(s.substr(pos));
            return out;
        }
        out.push_back(s.substr(pos, next - pos));
        pos = next + 1;
    }
}

// Textual IPv6 address (RFC 4291 section 2.2), optionally with a trailing dotted quad and a
// "%" zone identifier.
bool is_ipv6(std::string_view s) {
    if (const std::size_t pct = s.find('%'); pct != std::string_view::npos) {
        const std::string_view zone = s.substr(pct + 1);
        if (zone.empty() || zone.find('%') != std::string_view::npos) return false;
        s = s.substr(0, pct);
    }
    std::vector<std::string_view> parts = split_on(s, ':');
    if (parts.size() < 3) return false;
    if (parts.back().find('.') != std::string_view::npos) {
        if (!is_ipv4(parts.back())) return false;
        parts.back() = "0";  // the quad stands for two groups
        parts.push_back("0");
    }
    if (parts.size() > 9) return false;
    const std::size_t n = parts.size();

    std::optional<std::size_t> gap;  // the empty part that "::" leaves inside
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (parts[i].empty()) {
            if (gap) return false;
            gap = i;
        }
    }
    std::size_t hi = n;  // groups before the gap
    std::size_t lo = 0;  // groups after it
    if (gap) {
        hi = *gap;
        lo = n - *gap - 1;
        if (parts.front().empty() && --hi != 0) return false;  // ":" leads only as "::"
        if (parts.back().empty() && --lo != 0) return false;   // ":" ends only as "::"
        if (hi + lo > 7) return false;
    } else if (n != 8) {
        return false;
    }
    auto group_ok = [](std::string_view g) {
        return !g.empty() && g.size() <= 4 && std::all_of(g.begin(), g.end(), is_hex);
    };
    for (std::size_t i = 0; i < hi; ++i) {
        if (!group_ok(parts[i])) return false;
    }
    for (std::size_t i = n - lo; i < n; ++i) {
        if (!group_ok(parts[i])) return false;
    }
    return true;
}

// "v" 1*HEXDIG "." and at least one character more; what follows the dot is not checked.
bool is_ipvfuture(std::string_view s) {
    if (s.empty() || ascii_lower(s[0]) != 'v') return false;
    std::size_t i = 1;
    while (i < s.size() && is_hex(s[i])) ++i;
    return i > 1 && i < s.size() && s[i] == '.' && i + 1 < s.size();
}

bool authority_brackets_ok(std::string_view auth) {
    const bool open = auth.find('[') != std::string_view::npos;
    const bool close = auth.find(']') != std::string_view::npos;
    if (open != close) return false;
    if (!open) return true;
    const std::size_t at = auth.rfind('@');
    const std::string_view host_port = at == std::string_view::npos ? auth : auth.substr(at + 1);
    const std::size_t lb = host_port.find('[');
    if (lb == std::string_view::npos) return true;  // brackets only in the user information
    if (lb != 0) return false;
    const std::size_t rb = host_port.find(']', 1);
    if (rb == std::string_view::npos) return false;
    const std::string_view literal = host_port.substr(1, rb - 1);
    const std::string_view after = host_port.substr(rb + 1);
    if (!after.empty() && after[0] != ':') return false;
    if (!literal.empty() && ascii_lower(literal[0]) == 'v') return is_ipvfuture(literal);
    return is_ipv6(literal);
}

// Characters that compatibility normalisation could turn into delimiters would make the
// host part mean something else to whoever normalises it later.
bool authority_nfkc_ok(std::string_view auth) {
    if (auth.empty() || is_ascii(auth)) return true;
    QString text = QString::fromUtf8(auth.data(), static_cast<qsizetype>(auth.size()));
    text.remove(QLatin1Char('@')).remove(QLatin1Char(':')).remove(QLatin1Char('#'));
    text.remove(QLatin1Char('?'));
    const QString folded = text.normalized(QString::NormalizationForm_KC);
    if (folded == text) return true;
    for (QChar c : folded) {
        if (c == u'/' || c == u'?' || c == u'#' || c == u'@' || c == u':') return false;
    }
    return true;
}

// Where the first character that `ends` stands in `text` from `pos` on, or the size of `text`:
// find_first_of without a search of the set for each character.
template <class Ends>
std::size_t end_of(std::string_view text, std::size_t pos, Ends ends) {
    while (pos < text.size() && !ends(text[pos])) ++pos;
    return pos;
}

// `base_scheme`: the scheme of the base that `input` is a reference on, empty for an address
// read on its own. A reference without a scheme on an http(s) base is read as http(s).
std::optional<RawParts> split_raw(std::string_view input, std::string_view base_scheme = {}) {
    const auto removed = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
    // Most addresses hold none of the removed characters and are split as they are.
    std::string cleaned;
    std::string_view url = input;
    if (std::any_of(input.begin(), input.end(), removed)) {
        cleaned.reserve(input.size());
        for (char c : input) {
            if (!removed(c)) cleaned.push_back(c);
        }
        url = cleaned;
    }
    // Spaces and C0 controls at either end are no part of the address.
    const auto stripped = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t start = 0;
    while (start < url.size() && stripped(url[start])) ++start;
    std::size_t last = url.size();
    while (last > start && stripped(url[last - 1])) --last;
    std::string_view rest = url.substr(start, last - start);

    RawParts parts;
    if (const std::size_t colon = rest.find(':');
        colon != std::string_view::npos && colon > 0 && is_alpha(rest[0]) &&
        std::all_of(rest.begin(), rest.begin() + colon, is_scheme_char)) {
        parts.scheme = std::string(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    const bool special = is_special_scheme(parts.scheme.empty() ? base_scheme : parts.scheme);
    // Browsers read "\" as "/" in an http(s) address up to its query: in the path and as the
    // slashes before the authority (\\h\x, /\h and http:\\h all name host h).
    std::string slashed;
    if (special) {
        const std::size_t stop = end_of(rest, 0, [](char c) { return c == '?' || c == '#'; });
        if (const std::size_t backslash = rest.substr(0, stop).find('\\');
            backslash != std::string_view::npos) {
            slashed = std::string(rest);
            std::replace(slashed.begin() + static_cast<std::ptrdiff_t>(backslash),
                         slashed.begin() + static_cast<std::ptrdiff_t>(stop), '\\', '/');
            rest = slashed;
        }
    }
    // As the URL Standard reads http(s): after the scheme any number of slashes, none too,
    // leads to the host ("http:/h" and "http:h" name host h), except in a reference on a base
    // of the same scheme without "//", which is relative ("http:g" on an http page); without
    // a scheme "//" leads there, and the slashes after it do not count ("///h" names h).
    bool authority = rest.starts_with("//");
    if (special && !parts.scheme.empty() && !authority)
        authority = !equals_ignoring_ascii_case(parts.scheme, base_scheme);
    if (authority) {
        if (special) {
            rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
        } else {
            rest.remove_prefix(2);
        }
        const std::size_t end =
            end_of(rest, 0, [](char c) { return c == '/' || c == '?' || c == '#'; });
        parts.has_authority = true;
        parts.authority = std::string(rest.substr(0, end));
        rest.remove_prefix(end);
        if (!authority_brackets_ok(parts.authority)) return std::nullopt;
    }
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        parts.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (!authority_nfkc_ok(parts.authority)) return std::nullopt;
    parts.path = std::string(rest);
    return parts;
}

// RFC 3986 section 5.3.
std::string recompose(const RawParts& p) {
    std::string out;
    out.reserve(p.scheme.size() + p.authority.size() + p.path.size() +
                (p.query ? p.query->size() : 0) + (p.fragment ? p.fragment->size() : 0) + 5);
    if (!p.scheme.empty()) out.append(p.scheme).push_back(':');
    if (p.has_authority) out.append("//").append(p.authority);
    out += p.path;
    if (p.query) out.append("?").append(*p.query);
    if (p.fragment) out.append("#").append(*p.fragment);
    return out;
}

// RFC 3986 section 5.2.4.
// Whether a segment of `path` is "." or "..", the only ones remove_dot_segments changes.
bool has_dot_segment(std::string_view path) {
    for (std::size_t dot = path.find('.'); dot != std::string_view::npos;
         dot = path.find('.', dot + 1)) {
        if (dot > 0 && path[dot - 1] != '/') continue;
        std::size_t end = dot + 1;
        if (end < path.size() && path[end] == '.') ++end;
        if (end == path.size() || path[end] == '/') return true;
    }
    return false;
}

std::string remove_dot_segments(std::string path) {
    if (!has_dot_segment(path)) return path;
    std::string input = std::move(path);
    std::string output;
    auto drop_last_segment = [&output] {
        const std::size_t slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.erase(0, 3);
        } else if (input.starts_with("./")) {
            input.erase(0, 2);
        } else if (input.starts_with("/./")) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.erase(0, 3);
            drop_last_segment();
        } else if (input == "/..") {
            input = "/";
            drop_last_segment();
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            const std::size_t next = input.find('/', 1);
            const std::size_t len = next == std::string::npos ? input.size() : next;
            output.append(input, 0, len);
            input.erase(0, len);
        }
    }
    return output;
}

// Appends "/" + `rest` with its dot segments removed, as remove_dot_segments removes them, to
// `out`, whose path begins at `floor` and holds the part of the path before it, already
// without dot segments. Each step of the RFC's loop on an input that begins with "/" leaves
// one that does again, so the "/" need not be written out.
void append_without_dot_segments(std::string& out, std::size_t floor, std::string_view rest) {
    auto drop_last_segment = [&] {
        const std::size_t slash = out.rfind('/');
        out.resize(slash == std::string::npos || slash < floor ? floor : slash);
    };
    while (true) {
        if (rest.starts_with("./")) {
            rest.remove_prefix(2);
        } else if (rest == ".") {
            rest = {};
        } else if (rest.starts_with("../")) {
            rest.remove_prefix(3);
            drop_last_segment();
        } else if (rest == "..") {
            rest = {};
            drop_last_segment();
        } else {
            const std::size_t slash = rest.find('/');
            out.push_back('/');
            out.append(rest.substr(0, slash));
            if (slash == std::string_view::npos) return;
            rest.remove_prefix(slash + 1);
        }
    }
}

// RFC 3986 section 5.2.3.
std::string merge(const RawParts& base, std::string_view ref_path) {
    if (base.has_authority && base.path.empty()) return "/" + std::string(ref_path);
    const std::size_t slash = base.path.rfind('/');
    if (slash == std::string::npos) return std::string(ref_path);
    std::string merged;
    merged.reserve(slash + 1 + ref_path.size());
    merged.append(base.path, 0, slash + 1).append(ref_path);
    return merged;
}

// The components of a split address, with the parameters of the last path segment apart.
UrlParts to_url_parts(RawParts raw) {
    UrlParts parts;
    parts.scheme = std::move(raw.scheme);
    parts.host_part = std::move(raw.authority);
    parts.has_authority = raw.has_authority;
    parts.query = std::move(raw.query);
    parts.fragment = std::move(raw.fragment);
    // Parameters belong to the last segment only: "/a;x/b;y" has the parameters "y".
    const std::size_t last_slash = raw.path.rfind('/');
    const std::size_t semi = raw.path.find(';', last_slash == std::string::npos ? 0 : last_slash);
    if (semi == std::string::npos) {
        parts.path = std::move(raw.path);
    } else {
        parts.path = raw.path.substr(0, semi);
        parts.params = raw.path.substr(semi + 1);
    }
    return parts;
}

// The normal form of split parts; the host part starts at `host_begin` in it. The path, its
// parameters and a trailing "/" included, is requested as written: "/docs/" and "/docs" are
// two resources to every server.
// The authority with its host in lower case, as the URL Standard serialises a host: "H" and "h"
// are one host to every browser and name server. User information keeps its letter case.
void append_authority(std::string& out, std::string_view authority) {
    const std::size_t at = authority.rfind('@');
    const std::size_t host = at == std::string_view::npos ? 0 : at + 1;
    const std::string_view host_port = authority.substr(host);
    // Nearly every host comes in lower case already: copied whole.
    if (std::none_of(host_port.begin(), host_port.end(),
                     [](char c) { return c >= 'A' && c <= 'Z'; })) {
        out += authority;
        return;
    }
    out += authority.substr(0, host);
    for (std::size_t i = host; i < authority.size(); ++i) {
        // An escape keeps its spelling: it stands for a byte, not for letters.
        if (authority[i] == '%') {
            const std::size_t end = std::min(i + 3, authority.size());
            out += authority.substr(i, end - i);
            i = end - 1;
            continue;
        }
        out.push_back(ascii_lower(authority[i]));
    }
}

std::string normal_form(const RawParts& p, std::size_t size_hint, std::size_t& host_begin) {
    std::string out;
    out.reserve(size_hint + 4);
    for (char c : p.scheme) out.push_back(ascii_lower(c));
    // Always "//", with or without an authority: "mailto:x" becomes "mailto:///x", which no
    // longer looks like a web address and is dropped by the crawl's scheme test.
    out += "://";
    host_begin = out.size();
    append_authority(out, p.authority);
    // A path that does not begin with "/" would read as the host once "//" stands in front of
    // it ("mailto:x" is not an address of host x), so it gets its "/".
    if (p.path.empty() || p.path.front() != '/') out.push_back('/');
    out += p.path;
    if (p.query && !p.query->empty()) out.append("?").append(*p.query);
    return out;
}

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    return ascii_lower(c) - 'a' + 10;
}

// Whether `text` has an escape of a byte outside ASCII ("%80" to "%FF", either case) at `pos`.
bool is_high_escape(std::string_view text, std::size_t pos) {
    return pos + 2 < text.size() && text[pos] == '%' && is_hex(text[pos + 1]) &&
           is_hex(text[pos + 2]) && hex_value(text[pos + 1]) >= 8;
}

// `address` with every run of escapes from `from` on that spells well-formed UTF-8 written out
// as those characters: "/%D1%81" and "/с" are one request on the wire, whose form escapes the
// character back to exactly those bytes, so they must be one address to the walk. Either case
// of hex digit is decoded: the digits' case is no part of the byte, and servers decode both
// alike. Escapes of ASCII bytes stay, and so do those of ill-formed UTF-8: the wire form
// would send something else for them ("%2F" is not "/").
// Writes it into `out`, whose buffer is reused; `address` is not a part of `out`.
void write_one_spelling(std::string_view address, std::size_t from, std::string& out) {
    std::size_t pos = address.find('%', from);
    if (pos == std::string_view::npos) {
        out.assign(address);
        return;
    }
    out.assign(address, 0, pos);
    std::string bytes;  // the bytes of one run of escapes
    while (pos < address.size()) {
        if (!is_high_escape(address, pos)) {
            out.push_back(address[pos++]);
            continue;
        }
        const std::size_t run = pos;
        bytes.clear();
        for (; is_high_escape(address, pos); pos += 3)
            bytes.push_back(
                static_cast<char>(hex_value(address[pos + 1]) * 16 + hex_value(address[pos + 2])));
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* end = begin + bytes.size();
        for (std::size_t i = 0; i < bytes.size();) {
            std::size_t bad = 0;
            if (const std::size_t length = utf8_sequence_length(begin + i, end, bad)) {
                out.append(bytes, i, length);
                i += length;
            } else {
                out.append(address.substr(run + i * 3, bad * 3));
                i += bad;
            }
        }
    }
}

std::string one_spelling(std::string address, std::size_t from) {
    if (address.find('%', from) == std::string::npos) return address;
    std::string out;
    write_one_spelling(address, from, out);
    return out;
}

// Whether splitting the recomposition of `p` (without a fragment) gives `p` again. Its parts
// came from splitting, so none holds its delimiters; what recomposing can change is where the
// authority is: a path right after it must begin with "/", and without one the path must not
// begin with "//". Without a scheme, it is left to splitting again.
bool splits_back_unchanged(const RawParts& p) {
    if (p.scheme.empty()) return false;
    // Splitting strips spaces and controls at the end ("/a " from a base "http://h/a #f").
    const std::string_view last = p.query                               ? std::string_view(*p.query)
                                  : !p.path.empty() || !p.has_authority ? std::string_view(p.path)
                                                                        : p.authority;
    if (!last.empty() && static_cast<unsigned char>(last.back()) <= 0x20) return false;
    // Without a host, an http(s) path's first segment is read as the host ("http:///g").
    if (p.has_authority && p.authority.empty() && !p.path.empty() && is_special_scheme(p.scheme))
        return false;
    if (p.has_authority) return p.path.empty() || p.path.front() == '/';
    return !p.path.starts_with("//");
}

// RFC 3986 section 5.2.2, on split parts: the target, not yet recomposed.
RawParts resolve_parts(const RawParts& b, RawParts r) {
    // The non-strict reading of section 5.2.2, as browsers have it: "http:g" on an http page
    // is a relative reference, not an address without a host.
    if (!r.scheme.empty() && equals_ignoring_ascii_case(r.scheme, b.scheme)) r.scheme.clear();

    RawParts t;
    t.fragment = std::move(r.fragment);
    if (!r.scheme.empty()) {
        t.scheme = std::move(r.scheme);
        t.has_authority = r.has_authority;
        t.authority = std::move(r.authority);
        t.path = remove_dot_segments(std::move(r.path));
        t.query = std::move(r.query);
    } else {
        if (r.has_authority) {
            t.has_authority = true;
            t.authority = std::move(r.authority);
            t.path = remove_dot_segments(std::move(r.path));
            t.query = std::move(r.query);
        } else {
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? std::move(r.query) : b.query;
            } else {
                t.path = r.path.starts_with('/') ? remove_dot_segments(std::move(r.path))
                                                 : remove_dot_segments(merge(b, r.path));
                t.query = std::move(r.query);
            }
            t.has_authority = b.has_authority;
            t.authority = b.authority;
        }
        t.scheme = b.scheme;
    }
    return t;
}

}  // namespace

void append_wire_encoded(std::string& out, std::string_view text, std::string_view also) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const auto kept = [also](char c) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) return false;
        switch (c) {
            case '%':
            case '"':
            case '<':
            case '>':
            case '\\':
            case '^':
            case '`':
            case '{':
            case '|':
            case '}':
                return false;
            default:
                return also.find(c) == std::string_view::npos;
        }
    };
    // Addresses are mostly kept bytes: they go in runs, not one by one.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t run = i;
        while (i < text.size() && kept(text[i])) ++i;
        out.append(text.substr(run, i - run));
        if (i == text.size()) break;
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        if (c == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 0x0F]);
        }
        ++i;
    }
}

std::optional<UrlParts> split_url(std::string_view url) {
    std::optional<RawParts> raw = split_raw(url);
    if (!raw) return std::nullopt;
    return to_url_parts(std::move(*raw));
}

std::string normalize_url_as_written(std::string_view url) {
    const std::optional<RawParts> p = split_raw(url);
    if (!p) return std::string(url);
    std::size_t host_begin = 0;
    return normal_form(*p, url.size(), host_begin);
}

std::string normalize_url(std::string_view url) {
    const std::optional<RawParts> p = split_raw(url);
    if (!p) return std::string(url);
    std::size_t host_begin = 0;
    std::string written = normal_form(*p, url.size(), host_begin);
    return one_spelling(std::move(written), host_begin + p->authority.size());
}

std::optional<std::string> host_part(std::string_view url) {
    std::optional<UrlParts> p = split_url(url);
    if (!p) return std::nullopt;
    return std::move(p->host_part);
}

bool same_domain(std::string_view url, std::string_view base_domain) {
    const std::optional<std::string> host = host_part(url);
    return host && *host == base_domain;
}

std::optional<std::string> resolve_reference(std::string_view base, std::string_view reference) {
    const std::optional<RawParts> b = split_raw(base);
    if (!b) return std::nullopt;
    std::optional<RawParts> r = split_raw(reference, b->scheme);
    if (!b || !r) return std::nullopt;
    std::string result = recompose(resolve_parts(*b, std::move(*r)));
    if (!split_raw(result)) return std::nullopt;
    return result;
}

struct LinkResolver::Base {
    RawParts parts;
    // For plain references (resolve_plain): the normal form up to the path (the scheme in lower
    // case, "://", the authority), and the size of the path's directory without its last "/".
    std::string prefix;
    std::size_t directory = 0;
    bool plain_ok = false;  // whether the base is one resolve_plain serves

    explicit Base(RawParts p) : parts(std::move(p)) {
        // With an authority the path is empty or begins with "/". A directory with dot
        // segments would lose them in the merge; an http(s) base without a host would have its
        // path read as the host once recomposed.
        if (parts.scheme.empty() || !parts.has_authority ||
            (parts.authority.empty() && is_special_scheme(parts.scheme)))
            return;
        const std::size_t slash = parts.path.rfind('/');
        directory = slash == std::string::npos ? 0 : slash;
        if (has_dot_segment(std::string_view(parts.path).substr(0, directory + 1))) return;
        for (char c : parts.scheme) prefix.push_back(ascii_lower(c));
        prefix.append("://");
        append_authority(prefix, parts.authority);
        plain_ok = true;
    }
};

namespace {

// On a page in a legacy encoding (`encoding` not empty), the non-ASCII query an http(s)
// reference writes in that encoding, as browsers send it.
void encode_written_query(RawParts& r, std::string_view base_scheme, const std::string& encoding) {
    if (encoding.empty() || !r.query || is_ascii(*r.query)) return;
    if (is_special_scheme(r.scheme.empty() ? base_scheme : r.scheme))
        r.query = encode_query(*r.query, encoding);
}

}  // namespace

LinkResolver::LinkResolver(std::string_view base, std::string_view page_encoding)
    : LinkResolver(base, std::nullopt, page_encoding) {}

LinkResolver::LinkResolver(std::string_view page, std::optional<std::string_view> base_href,
                           std::string_view page_encoding) {
    if (query_needs_encoding(page_encoding)) _query_encoding = page_encoding;
    std::optional<RawParts> parts = split_raw(page);
    if (!parts) return;
    // A base href that does not resolve leaves the page address the base, as in browsers. It
    // is read in the page's encoding as the links are: a query it writes is one they take over.
    if (base_href) {
        if (std::optional<RawParts> href = split_raw(*base_href, parts->scheme)) {
            encode_written_query(*href, parts->scheme, _query_encoding);
            if (std::optional<RawParts> document_base =
                    split_raw(recompose(resolve_parts(*parts, std::move(*href)))))
                parts = std::move(document_base);
        }
    }
    _base = std::make_unique<const Base>(std::move(*parts));
}

LinkResolver::~LinkResolver() = default;

namespace {

// Tests on eight bytes at once: each is nonzero exactly when one of the bytes in `word` is
// such (whichever bytes set the high bits).
constexpr std::uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;

std::uint64_t has_byte(std::uint64_t word, char c) {
    const std::uint64_t x = word ^ (ONES * static_cast<unsigned char>(c));
    return (x - ONES) & ~x & HIGHS;
}

// Below 0x21 or above 0x7E, or "\\".
std::uint64_t has_byte_not_plain(std::uint64_t word) {
    const std::uint64_t below = (word - ONES * 0x21) & ~word & HIGHS;
    const std::uint64_t above = ((word + ONES * (127 - 0x7E)) | word) & HIGHS;
    return below | above | has_byte(word, '\\');
}

bool is_plain_char(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7f && c != '\\';
}

// Whether every byte of `text` passes is_plain_char and, with `colon`, none is ":": eight
// bytes at a time, the last eight overlapping the word before.
bool all_plain(std::string_view text, bool colon) {
    if (text.size() < 8) {
        return std::all_of(text.begin(), text.end(),
                           [&](char c) { return is_plain_char(c) && (colon || c != ':'); });
    }
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < text.size(); i += 8) {
        std::memcpy(&word, text.data() + std::min(i, text.size() - 8), 8);
        if (has_byte_not_plain(word) | (colon ? 0 : has_byte(word, ':'))) return false;
    }
    return true;
}

// A reference that is only a path, query and fragment, in printable ASCII but "\\" (no space
// or control anywhere, nothing to remove or re-read), without a scheme or an authority: most
// hrefs of most pages.
bool is_plain_reference(std::string_view reference) {
    if (begins_with(reference, "//")) return false;
    // Most have no ":" at all.
    if (all_plain(reference, false)) return true;
    std::size_t i = 0;
    // Up to the first "/", "?" or "#": a ":" there would end a scheme.
    for (; i < reference.size(); ++i) {
        const char c = reference[i];
        if (c == '/' || c == '?' || c == '#') break;
        if (c == ':' || !is_plain_char(c)) return false;
    }
    return all_plain(reference.substr(i), true);
}

}  // namespace

bool LinkResolver::resolve_plain(std::string_view reference, ResolvedLink& link) const {
    const Base& base = *_base;
    if (!base.plain_ok || !is_plain_reference(reference)) return false;
    std::string_view rest = reference.substr(0, reference.find('#'));
    std::optional<std::string_view> query;
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    const RawParts& b = base.parts;
    // What is taken over from the base ends the address: where splitting the address again
    // would strip its spaces, the general way decides.
    const auto ends_in_space = [](std::string_view text) {
        return !text.empty() && static_cast<unsigned char>(text.back()) <= 0x20;
    };
    if (rest.empty() && !query) {
        if (ends_in_space(b.query ? *b.query : !b.path.empty() ? b.path : b.authority))
            return false;
        query = b.query;
    } else if (rest.empty() && ends_in_space(*query)) {
        return false;
    }

    std::string& out = link.written;
    out.reserve(base.prefix.size() + base.directory + reference.size() + 2 +
                (rest.empty() ? b.path.size() + (query ? query->size() : 0) : 0));
    out = base.prefix;
    const std::size_t floor = out.size();
    if (rest.empty()) {
        out += b.path;
    } else if (rest.front() == '/') {
        if (has_dot_segment(rest)) {
            append_without_dot_segments(out, floor, rest.substr(1));
        } else {
            out += rest;
        }
    } else {
        out.append(b.path, 0, base.directory);
        if (has_dot_segment(rest)) {
            append_without_dot_segments(out, floor, rest);
        } else {
            out.push_back('/');
            out += rest;
        }
    }
    if (out.size() == floor) out.push_back('/');
    if (query && !query->empty()) out.append("?").append(*query);
    link.host_begin = floor - b.authority.size();
    link.host_size = b.authority.size();
    write_one_spelling(out, floor, link.address);
    return true;
}

bool LinkResolver::resolve_absolute(std::string_view reference, ResolvedLink& link) const {
    // The scheme as the normal form writes it, and exactly two slashes: more would lead to
    // the host all the same.
    std::size_t host_begin = 0;
    if (begins_with(reference, "https://"))
        host_begin = 8;
    else if (begins_with(reference, "http://"))
        host_begin = 7;
    if (host_begin == 0 || !all_plain(reference, true)) return false;
    const std::size_t host_end =
        end_of(reference, host_begin, [](char c) { return c == '/' || c == '?' || c == '#'; });
    const std::string_view authority = reference.substr(host_begin, host_end - host_begin);
    // User information, a bracketed literal or an escape: the general way reads them.
    if (authority.empty() || std::any_of(authority.begin(), authority.end(), [](char c) {
            return c == '@' || c == '[' || c == ']' || c == '%';
        }))
        return false;
    std::string_view rest = reference.substr(host_end);
    rest = rest.substr(0, rest.find('#'));
    std::string_view query;
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    if (has_dot_segment(rest)) return false;
    std::string& out = link.written;
    out.assign(reference, 0, host_begin);
    append_authority(out, authority);
    if (rest.empty()) out.push_back('/');
    out += rest;
    if (!query.empty()) out.append("?").append(query);
    link.host_begin = host_begin;
    link.host_size = authority.size();
    write_one_spelling(out, host_end, link.address);
    return true;
}

std::optional<ResolvedLink> LinkResolver::resolve(std::string_view reference) const {
    ResolvedLink link;
    if (!resolve(reference, link)) return std::nullopt;
    return link;
}

bool LinkResolver::resolve(std::string_view reference, ResolvedLink& link) const {
    if (!_base) return false;
    if (resolve_plain(reference, link) || resolve_absolute(reference, link)) return true;
    std::optional<RawParts> r = split_raw(reference, _base->parts.scheme);
    if (!r) return false;
    // Only the query the href writes: one taken over from the base is already encoded (the
    // page address's as it was requested, the base href's when the base was read).
    encode_written_query(*r, _base->parts.scheme, _query_encoding);
    RawParts target = resolve_parts(_base->parts, std::move(*r));
    // The recomposed target cut before its first "#" is the target without its fragment: no
    // other component can hold a "#". It is what normalising splits, and it splits back into
    // the target's parts unless recomposing moved the authority or left spaces at the end.
    const std::size_t size = target.scheme.size() + target.authority.size() + target.path.size() +
                             (target.query ? target.query->size() + 1 : 0) + 3;
    if (!splits_back_unchanged(target)) {
        // Whether the result is rejected is told by the whole of it, as resolve_reference
        // tells it: "//[::] #" has the host "[::] ", which its cut "//[::] " loses.
        std::string whole = recompose(target);
        if (!split_raw(whole)) return false;
        whole.resize(std::min(whole.find('#'), whole.size()));
        std::optional<RawParts> split = split_raw(whole);
        if (!split) return false;
        target = std::move(*split);
    }
    target.fragment.reset();
    link.host_size = target.authority.size();
    link.written = normal_form(target, size, link.host_begin);
    write_one_spelling(link.written, link.host_begin + link.host_size, link.address);
    return true;
}

std::optional<std::string> wire_form(std::string_view url) {
    const std::optional<RawParts> p = split_raw(url);
    if (!p) return std::nullopt;
    std::string out;
    out.reserve(url.size() + 16);  // room for a few escapes: most addresses need none
    if (!p->scheme.empty()) out.append(p->scheme).push_back(':');
    if (p->has_authority) {
        out += "//";
        std::string_view host_port = p->authority;
        if (const std::size_t at = host_port.rfind('@'); at != std::string_view::npos) {
            append_wire_encoded(out, host_port.substr(0, at), "@");
            out.push_back('@');
            host_port.remove_prefix(at + 1);
        }
        std::string_view host = host_port;
        std::string_view port;
        if (host_port.starts_with('[')) {
            const std::size_t rb = host_port.find(']');
            host = host_port.substr(0, rb + 1);
            port = host_port.substr(rb + 1);
        } else if (const std::size_t colon = host_port.find(':'); colon != std::string_view::npos) {
            host = host_port.substr(0, colon);
            port = host_port.substr(colon);
        }
        if (is_ascii(host)) {
            for (char c : host) out.push_back(ascii_lower(c));
        } else {
            const QByteArray ace =
                QUrl::toAce(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())));
            if (ace.isEmpty()) return std::nullopt;
            out.append(ace.constData(), static_cast<std::size_t>(ace.size()));
        }
        out += port;
    }
    append_wire_encoded(out, p->path, "");
    if (p->query) {
        out.push_back('?');
        append_wire_encoded(out, *p->query, "");
    }
    return out;
}

namespace {

constexpr std::string_view HIDDEN_PASSWORD = "***";
constexpr char PASSWORD_TAG_MARK = '~';
constexpr std::size_t PASSWORD_TAG_DIGITS = 8;

// A password already in its shown form, "***~" and the tag's hex digits.
bool is_shown_password(std::string_view password) {
    if (password.size() != HIDDEN_PASSWORD.size() + 1 + PASSWORD_TAG_DIGITS ||
        !password.starts_with(HIDDEN_PASSWORD) ||
        password[HIDDEN_PASSWORD.size()] != PASSWORD_TAG_MARK)
        return false;
    const std::string_view digits = password.substr(HIDDEN_PASSWORD.size() + 1);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); });
}

// Keyed with a secret drawn once per process: the tag tells two passwords apart, but nobody
// who reads a log or a report can test guesses of a password against it.
std::string password_tag(std::string_view password) {
    static const QByteArray key = [] {
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        return bytes;
    }();
    const QByteArray mac = QMessageAuthenticationCode::hash(
        QByteArray::fromRawData(password.data(), static_cast<qsizetype>(password.size())), key,
        QCryptographicHash::Sha256);
    return mac.toHex().left(PASSWORD_TAG_DIGITS).toStdString();
}

}  // namespace

std::string display_form(std::string_view url) {
    // Works on the text as given, so that nothing but the password changes; a rejected
    // address still has its password hidden.
    std::size_t pos = 0;
    while (pos < url.size() && static_cast<unsigned char>(url[pos]) <= 0x20) ++pos;
    bool special = false;
    if (const std::size_t colon = url.find(':', pos);
        colon != std::string_view::npos && colon > pos && is_alpha(url[pos]) &&
        std::all_of(url.begin() + pos, url.begin() + colon, is_scheme_char)) {
        special = is_special_scheme(url.substr(pos, colon - pos));
        pos = colon + 1;
    }
    // After http(s) any run of slashes, none too, and "\" for "/" leads to the host, as
    // splitting reads it; hiding a password too many does no harm.
    std::size_t auth_begin = pos;
    if (special) {
        auth_begin = std::min(url.find_first_not_of("/\\", pos), url.size());
    } else if (url.substr(pos, 2) == "//") {
        auth_begin = pos + 2;
    } else {
        return std::string(url);
    }
    const std::size_t auth_end =
        std::min(url.find_first_of(special ? "/\\?#" : "/?#", auth_begin), url.size());
    const std::string_view auth = url.substr(auth_begin, auth_end - auth_begin);
    const std::size_t at = auth.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    const std::size_t colon = auth.substr(0, at).find(':');
    if (colon == std::string_view::npos || colon + 1 == at) return std::string(url);
    const std::string_view password = auth.substr(colon + 1, at - colon - 1);
    if (is_shown_password(password)) return std::string(url);

    std::string out(url.substr(0, auth_begin + colon + 1));
    out += HIDDEN_PASSWORD;
    out += PASSWORD_TAG_MARK;
    out += password_tag(password);
    out += url.substr(auth_begin + at);
    return out;
}

}  // namespace tarvilon
