#pragma once

#include <atomic>

#include "http/crawl_settings.h"
#include "results/crawl_events.h"
#include "results/run_results.h"
#include "results/run_texts.h"
#include "walk/crawler.h"

namespace tarvilon {

// One run of the link check, the one run path of both front ends: it owns what the run finds
// and the walk that finds it, and ends the run in one place. The worker calls perform() once;
// any thread may ask it to stop; a front end reads it only through the const accessors, and
// the report once finished() is true.
class Run {
  public:
    // `events` must outlive the run.
    explicit Run(CrawlEvents& events, CrawlSettings settings = {});
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The worker's whole run: the crawl of `start` (by http when https cannot connect and the
    // address allows it), then its end. An error that escapes the crawl ends the run as broken
    // off, with what it was; what was gathered stays exportable.
    void perform(const CompletedAddress& start);

    // Any thread: the walk stops, its wait for a server ended now.
    void request_stop() { _crawler.request_stop(); }
    // The same from a signal handler: only the flag, seen within a poll interval.
    void request_stop_at_next_look() noexcept { _crawler.request_stop_at_next_look(); }
    // Any thread: the transfer in flight ends at once and the walk sends no further events.
    // For a front end that is going away.
    void abort() { _crawler.abort(); }

    bool stop_requested() const { return _crawler.stop_requested(); }
    // perform() has returned: the results are complete and the run's facts set.
    bool finished() const { return _finished; }
    const RunResults& results() const { return _results; }
    RunFacts facts() const { return _results.run_facts(); }

  private:
    RunResults _results;
    Crawler _crawler;
    std::atomic<bool> _finished{false};
};

}  // namespace tarvilon
