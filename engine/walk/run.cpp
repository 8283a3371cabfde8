#include "walk/run.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "base/utf8.h"

namespace tarvilon {

Run::Run(CrawlEvents& events, CrawlSettings settings) : _crawler(_results, events, settings) {}

void Run::perform(const CompletedAddress& start) {
    std::optional<std::string> fault;
    try {
        _crawler.crawl(start.address, start.http_fallback);
    } catch (const std::exception& error) {
        fault = repaired_utf8(error.what());
    } catch (...) {
        fault = std::string(TEXT_UNKNOWN_FAULT);
    }
    _results.set_run_ended(std::chrono::system_clock::now(),
                           {.stopped = _crawler.stop_requested(), .fault = std::move(fault)});
    _finished = true;
}

}  // namespace tarvilon
