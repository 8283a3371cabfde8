#include "html/page_refresh.h"

#include <functional>
#include <string>

#include "base/ascii_text.h"
#include "html/html_anchor_scanner.h"
#include "html/page_text.h"

namespace tarvilon {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

bool is_attribute_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Whether the body may hold an http-equiv attribute that reads "refresh": after "http-equiv"
// in any letter case and its "=", the value begins with an "r" in either case or with a
// character reference. An attribute's name cannot be escaped and its value must be exactly
// "refresh", so no other page can have one: letters of the text are those bytes in every
// encoding but UTF-16 (and ISO-2022-JP, whose escapes could stand between them, which no page
// writing a refresh does). Every page body passes here, so the search goes from "q" to "q",
// seldom in text.
bool may_have_refresh(std::string_view body) {
    constexpr std::string_view NAME = "http-equiv";
    constexpr std::size_t Q_AT = 6;  // of NAME
    for (const char q : {'q', 'Q'}) {
        for (std::size_t at = body.find(q); at != NONE; at = body.find(q, at + 1)) {
            if (at < Q_AT || !equals_ignoring_ascii_case(body.substr(at - Q_AT, NAME.size()), NAME))
                continue;
            std::size_t p = at - Q_AT + NAME.size();
            while (p < body.size() && is_attribute_space(body[p])) ++p;
            if (p == body.size() || body[p] != '=') continue;
            ++p;
            while (p < body.size() && is_attribute_space(body[p])) ++p;
            if (p < body.size() && (body[p] == '"' || body[p] == '\'')) ++p;
            if (p < body.size() && (body[p] == 'r' || body[p] == 'R' || body[p] == '&'))
                return true;
        }
    }
    return false;
}

}  // namespace

std::optional<DeclarativeRefresh> page_refresh(std::string_view body,
                                               std::string_view content_type) {
    // A page in UTF-16 is not looked at.
    if (!may_have_refresh(body)) return std::nullopt;
    const PageText text = decode_body(std::string(body), content_type);
    const std::function<void(std::string_view)> ignore = [](std::string_view) {};
    HtmlAnchorScanner scanner(ignore);
    scanner.scan(text.text);
    return scanner.refresh();
}

}  // namespace tarvilon
