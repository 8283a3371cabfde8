#pragma once

#include <cstdio>
#include <mutex>

#include "crawl_events.h"

namespace tarvilon {

// Prints the activity log to a terminal or a pipe, one line per event, coloured by tag when
// asked to.
class TerminalEvents : public CrawlEvents {
  public:
    TerminalEvents(std::FILE* out, bool color) : out_(out), color_(color) {}

    void log_line(std::string text, LogTag tag) override;
    void counter_changed(Counter) override {}  // counters are summed up at the end

  private:
    std::mutex lock_;
    std::FILE* out_;
    bool color_;
};

// The ANSI colour sequence of a tag; empty for a line without a tag.
std::string_view ansi_color(LogTag tag);

}  // namespace tarvilon
