#include "html/page_refresh.h"

#include <algorithm>
#include <functional>
#include <string>

#include "html/html_anchor_scanner.h"
#include "html/page_text.h"

namespace tarvilon {

namespace {

// Whether `word` stands in `text`; a skipping search, since every page body is looked at.
bool holds(std::string_view text, std::string_view word) {
    const std::boyer_moore_horspool_searcher searcher(word.begin(), word.end());
    return std::search(text.begin(), text.end(), searcher) != text.end();
}

}  // namespace

std::optional<DeclarativeRefresh> page_refresh(std::string_view body,
                                               std::string_view content_type) {
    // The spellings pages use ("refresh", "Refresh", "REFRESH"); the scanner reads any case.
    // A page in UTF-16 is not looked at.
    if (!holds(body, "efresh") && !holds(body, "EFRESH")) return std::nullopt;
    const PageText text = decode_body(std::string(body), content_type);
    const std::function<void(std::string_view)> ignore = [](std::string_view) {};
    HtmlAnchorScanner scanner(ignore);
    scanner.scan(text.text);
    return scanner.refresh();
}

}  // namespace tarvilon
