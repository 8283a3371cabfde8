#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "results/palette.h"

namespace tarvilon {

// Colour tags of the activity log; `none` is a line without a tag.
enum class LogTag { none, ok, broken, page, header, warn, external, skip };

// How a tag shows, in the window's log and on a terminal alike.
struct LogTagStyle {
    std::string_view name;      // "ok", "broken", ...; empty for `none`
    std::optional<Rgb> colour;  // none: the plain text colour
    bool bold = false;
};

const LogTagStyle& tag_style(LogTag tag);
std::string_view tag_name(LogTag tag);

enum class Counter { pages, broken, external };

// How the crawl reaches its front end. Called on the worker thread; a window implements it
// by posting to its UI thread, the headless command by printing.
class CrawlEvents {
  public:
    virtual ~CrawlEvents() = default;
    virtual void log_line(std::string text, LogTag tag) = 0;
    // The counter's number changed; the front end reads it when it shows it.
    virtual void counter_changed(Counter counter) = 0;
};

}  // namespace tarvilon
