#pragma once

#include "http/crawl_settings.h"

namespace tarvilon::testing {

// Crawl limits for tests against loopback: no pause between checks unless asked for, and a
// short time-out, so that a stalled server costs the test little.
inline CrawlSettings fast_settings(double timeout_seconds = 2, double delay_seconds = 0) {
    CrawlSettings settings;
    settings.delay_seconds = delay_seconds;
    settings.timeout_seconds = timeout_seconds;
    return settings;
}

}  // namespace tarvilon::testing
