#include "html/page_refresh.h"

#include <functional>
#include <string>

#include "base/ascii_text.h"
#include "html/html_anchor_scanner.h"
#include "html/page_text.h"

namespace tarvilon {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

// Whether "http-equiv" stands in the body in any letter case. Every page body passes here, so
// the search looks for "quiv", whose "q" is seldom in text and is skipped to fast, then for
// the "http-e" before it.
bool names_http_equiv(std::string_view body) {
    for (const std::string_view quiv : {std::string_view("quiv"), std::string_view("QUIV")}) {
        for (std::size_t at = body.find(quiv); at != NONE; at = body.find(quiv, at + quiv.size())) {
            if (at >= 6 && equals_ignoring_ascii_case(body.substr(at - 6, 6), "http-e"))
                return true;
        }
    }
    return false;
}

// "refresh" as pages spell it: "refresh", "Refresh", "REFRESH" (the scanner reads any case).
bool names_refresh(std::string_view body) {
    return body.find("fresh") != NONE || body.find("FRESH") != NONE;
}

}  // namespace

std::optional<DeclarativeRefresh> page_refresh(std::string_view body,
                                               std::string_view content_type) {
    // A page in UTF-16 is not looked at.
    if (!names_http_equiv(body) || !names_refresh(body)) return std::nullopt;
    const PageText text = decode_body(std::string(body), content_type);
    const std::function<void(std::string_view)> ignore = [](std::string_view) {};
    HtmlAnchorScanner scanner(ignore);
    scanner.scan(text.text);
    return scanner.refresh();
}

}  // namespace tarvilon
