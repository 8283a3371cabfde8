#pragma once

#include <string>

namespace tarvilon {

class Crawler;
class RunResults;

// The worker's whole run, the one run path of both front ends: the crawl of `start_url`, where
// a failure that escapes it ends the run like a completed one (what was gathered stays
// exportable), then `_data_ready` set.
void run_crawl(Crawler& crawler, RunResults& results, const std::string& start_url);

}  // namespace tarvilon
