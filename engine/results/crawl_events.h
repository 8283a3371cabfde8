#pragma once

#include <chrono>
#include <cstddef>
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

// Where a run is: working internal links show no line, so without it a long page looks like a
// hung run.
struct CrawlProgress {
    int page = 0;                   // the page being read, numbered as in the log
    int max_pages = 0;              // the most pages the run takes
    std::size_t links_checked = 0;  // distinct links checked so far
    std::size_t queued = 0;         // pages waiting to be taken
    // The request under way that has waited longest for its answer, its address as the log
    // shows it, and when it went out; empty when none is under way. A front end names it
    // once it has waited long, however long nothing else arrives.
    std::string waiting_for{};
    std::chrono::steady_clock::time_point waiting_since{};
    bool operator==(const CrawlProgress&) const = default;
};

// The crawl sends its progress as each page is taken, and in between, when it changed, at
// most this often: a front end can show every one without batching.
inline constexpr std::chrono::milliseconds PROGRESS_INTERVAL{200};

// How the crawl reaches its front end. Called on the worker thread; a window implements it
// by posting to its UI thread, the headless command by printing.
class CrawlEvents {
  public:
    virtual ~CrawlEvents() = default;
    virtual void log_line(std::string text, LogTag tag) = 0;
    // The counter's number changed; the front end reads it when it shows it.
    virtual void counter_changed(Counter counter) = 0;
    virtual void progress(const CrawlProgress& progress) = 0;
};

}  // namespace tarvilon
