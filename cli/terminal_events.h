#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "results/crawl_events.h"

namespace tarvilon {

// Prints the activity log to a terminal or a pipe, one line per event, coloured by tag when
// asked to.
class TerminalEvents : public CrawlEvents {
  public:
    TerminalEvents(std::FILE* out, bool color) : _out(out), _color(color) {}

    void log_line(std::string text, LogTag tag) override;
    void counter_changed(Counter) override {}        // counters are summed up at the end
    void progress(const CrawlProgress&) override {}  // the log is the command's output

  private:
    std::mutex _lock;
    std::FILE* _out;
    bool _color;
};

// `text` with what could drive or garble the terminal written as visible escapes: C0 controls,
// DEL and bytes that are not UTF-8 as "\x1B", C1 controls and the bidirectional controls as
// "\u202E".
std::string terminal_safe(std::string_view text);

// The ANSI colour sequence of a tag; empty for a line without a tag.
std::string ansi_color(LogTag tag);

}  // namespace tarvilon
