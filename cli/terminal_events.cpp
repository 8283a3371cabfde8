#include "terminal_events.h"

namespace tarvilon {

std::string_view ansi_color(LogTag tag) {
    // The log view's colours, as 24-bit terminal colours.
    switch (tag) {
        case LogTag::ok:
            return "\x1b[38;2;22;163;74m";
        case LogTag::broken:
            return "\x1b[38;2;220;38;38m";
        case LogTag::page:
            return "\x1b[38;2;48;81;180m";
        case LogTag::header:
            return "\x1b[1m";
        case LogTag::warn:
            return "\x1b[38;2;180;83;9m";
        case LogTag::external:
            return "\x1b[38;2;63;166;252m";
        case LogTag::skip:
            return "\x1b[38;2;156;163;175m";
        case LogTag::none:
            break;
    }
    return {};
}

void TerminalEvents::log_line(std::string text, LogTag tag) {
    std::lock_guard guard(lock_);
    std::string_view color = color_ ? ansi_color(tag) : std::string_view();
    if (!color.empty()) {
        std::fprintf(out_, "%.*s%s\x1b[0m\n", static_cast<int>(color.size()), color.data(),
                     text.c_str());
    } else {
        std::fprintf(out_, "%s\n", text.c_str());
    }
    std::fflush(out_);
}

}  // namespace tarvilon
