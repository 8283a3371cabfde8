#include "address_text.h"

namespace tarvilon {

namespace {

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Offset of the authority in `url`, or npos when there is none.
std::size_t authority_start(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) {
        return std::string_view::npos;
    }
    for (std::size_t i = 1; i < colon; ++i) {
        if (!is_scheme_char(url[i])) return std::string_view::npos;
    }
    if (url.substr(colon + 1, 2) != "//") return std::string_view::npos;
    return colon + 3;
}

// Span of a non-empty password inside `authority`: after the first ":" of the user information,
// which ends at the last "@".
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

bool find_password(std::string_view authority, Span& span) {
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return false;
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos || colon + 1 == at) return false;
    span = {colon + 1, at};
    return true;
}

std::string masked(std::string_view text, std::size_t begin, std::size_t end) {
    std::string out;
    out.reserve(text.size() - (end - begin) + PASSWORD_MASK.size());
    out.append(text.substr(0, begin));
    out.append(PASSWORD_MASK);
    out.append(text.substr(end));
    return out;
}

}  // namespace

std::string_view authority_of(std::string_view url) {
    const std::size_t start = authority_start(url);
    if (start == std::string_view::npos) return {};
    const std::size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string mask_authority_password(std::string_view authority) {
    Span span;
    if (!find_password(authority, span)) return std::string(authority);
    return masked(authority, span.begin, span.end);
}

std::string mask_password(std::string_view url) {
    if (url.find('@') == std::string_view::npos) return std::string(url);  // the common case
    const std::string_view authority = authority_of(url);
    Span span;
    if (authority.empty() || !find_password(authority, span)) return std::string(url);
    const std::size_t offset = static_cast<std::size_t>(authority.data() - url.data());
    return masked(url, offset + span.begin, offset + span.end);
}

}  // namespace tarvilon
