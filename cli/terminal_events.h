#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "log_flusher.h"
#include "results/crawl_events.h"

namespace tarvilon {

// Prints the activity log to a terminal or a pipe, one line per event, coloured by tag when
// asked to. A terminal shows each line as it is logged; a pipe or a file gets the lines within
// LOG_FLUSH_WITHIN (LogFlusher), a write call for many of them.
class TerminalEvents : public CrawlEvents {
  public:
    TerminalEvents(std::FILE* out, bool color, bool terminal);

    void log_line(std::string text, LogTag tag) override;
    void counter_changed(Counter) override {}        // counters are summed up at the end
    void progress(const CrawlProgress&) override {}  // the log is the command's output
    // Sends the lines logged so far now: before anything is written to the other stream, which
    // may be the same pipe.
    void flush();

  private:
    std::mutex _lock;
    std::FILE* _out;
    bool _color;
    std::string _line;                   // the line being written, kept for its room
    std::optional<LogFlusher> _flusher;  // unless a terminal
};

// How long a line logged to a pipe or a file may wait for the lines after it.
inline constexpr std::chrono::milliseconds LOG_FLUSH_WITHIN{100};

// `text` with what could drive or garble the terminal written as visible escapes: C0 controls,
// DEL and bytes that are not UTF-8 as "\x1B", C1 controls and the bidirectional controls as
// "\u202E".
std::string terminal_safe(std::string_view text);
// The same, appended to `out`.
void append_terminal_safe(std::string& out, std::string_view text);

// The ANSI colour sequence of a tag; empty for a line without a tag.
std::string ansi_color(LogTag tag);

}  // namespace tarvilon
