#pragma once

#include <string_view>

namespace tarvilon {

inline constexpr double REQUEST_TIMEOUT = 15;          // seconds, connect and each wait for data
inline constexpr double DELAY_BETWEEN_REQUESTS = 0.5;  // seconds before each new link check
// Seconds a check's HEAD may go without data before its GET is asked instead: a server that
// answers every GET at once but never a HEAD (some proxies) must not cost the whole time-out
// first. A server slower than this on HEAD still gets the GET's full time-out.
inline constexpr double HEAD_TIMEOUT = 5;
inline constexpr int MAX_PAGES_PER_SITE = 500;
// Link checks at once, never two to one host, each host still waiting the delay between its
// requests: a site linking to many hosts is checked about as fast as its busiest host allows.
inline constexpr int PARALLEL_HOSTS = 8;
inline constexpr std::string_view USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";
// Larger page bodies are not read into memory.
inline constexpr long long MAX_BODY_BYTES = 32LL * 1024 * 1024;

// The limits of one crawl. The defaults are the program's constants; tests and the headless
// command may shorten them.
struct CrawlSettings {
    double delay_seconds = DELAY_BETWEEN_REQUESTS;
    double timeout_seconds = REQUEST_TIMEOUT;
    double head_timeout_seconds = HEAD_TIMEOUT;  // at most timeout_seconds counts
    int max_pages = MAX_PAGES_PER_SITE;
    long long max_body_bytes = MAX_BODY_BYTES;
    // Link checks at once, never two to one host; 1 checks one link after the other.
    int parallel_hosts = PARALLEL_HOSTS;
};

}  // namespace tarvilon
