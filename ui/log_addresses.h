#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace tarvilon {

// A run of characters of one log line: from `start` up to, not including, `end`.
struct TextSpan {
    int start = 0;
    int end = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The web addresses a log line shows: each from "http://" or "https://" (in any letter case)
// to the next white space or the line's end. The log writes every address that way, with a
// space before whatever follows it ("… http://h/x — причина").
std::vector<TextSpan> addresses_in(const QString& line);

// The address that covers `position` (a cursor position in `line`: the address's end counts),
// or nothing.
std::optional<TextSpan> address_at(const QString& line, int position);

// The address a menu opened at `position` acts on: the one there, else the line's first.
std::optional<TextSpan> address_for(const QString& line, int position);

}  // namespace tarvilon
