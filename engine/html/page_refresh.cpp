#include "html/page_refresh.h"

#include <functional>
#include <string>

#include "html/html_anchor_scanner.h"
#include "html/page_text.h"

namespace tarvilon {

namespace {

bool holds(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

}  // namespace

std::optional<DeclarativeRefresh> page_refresh(std::string_view body,
                                               std::string_view content_type) {
    // Every page body passes here, so first plain searches (whose first letters are seldom in
    // text, so they skip fast), in the spellings pages use ("refresh", "Refresh", "REFRESH";
    // "http-equiv", "HTTP-EQUIV", "Http-Equiv"); the scanner then reads any case. A page in
    // UTF-16 is not looked at.
    if (!holds(body, "fresh") && !holds(body, "FRESH")) return std::nullopt;
    if (!holds(body, "equiv") && !holds(body, "EQUIV") && !holds(body, "Equiv"))
        return std::nullopt;
    const PageText text = decode_body(std::string(body), content_type);
    const std::function<void(std::string_view)> ignore = [](std::string_view) {};
    HtmlAnchorScanner scanner(ignore);
    scanner.scan(text.text);
    return scanner.refresh();
}

}  // namespace tarvilon
