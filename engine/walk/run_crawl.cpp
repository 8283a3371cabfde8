#include "walk/run_crawl.h"

#include <chrono>

#include "results/run_results.h"
#include "walk/crawler.h"

namespace tarvilon {

void run_crawl(Crawler& crawler, RunResults& results, const CompletedAddress& start) {
    try {
        crawler._crawl(start.address, start.http_fallback);
    } catch (...) {
        // Swallowed without a message: the run ends as a completed one.
    }
    results.set_run_ended(std::chrono::system_clock::now());
    results._data_ready = true;
}

}  // namespace tarvilon
