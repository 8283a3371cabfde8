#pragma once

#include "results/run_texts.h"

namespace tarvilon {

class Crawler;
class RunResults;

// The worker's whole run, the one run path of both front ends: the crawl of `start` (by http
// when https cannot connect and the address allows it), where a failure that escapes it ends
// the run like a completed one (what was gathered stays exportable), then `_data_ready` set.
void run_crawl(Crawler& crawler, RunResults& results, const CompletedAddress& start);

}  // namespace tarvilon
