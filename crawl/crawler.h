#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "crawl_events.h"
#include "crawl_settings.h"
#include "run_results.h"

namespace tarvilon {

class HttpSession;

// The outcome of one link check: a final status, or no status and an error text.
struct CheckResult {
    std::optional<int> status;
    std::optional<std::string> error;
};

// Error texts of a failed link check.
inline constexpr std::string_view ERROR_CONNECTION = "Ошибка соединения";
inline constexpr std::string_view ERROR_TIMEOUT = "Таймаут";
inline constexpr std::string_view ERROR_TOO_MANY_REDIRECTS = "Слишком много редиректов";

// Walks one site breadth-first and checks its links; one object per run, on the worker thread.
class Crawler {
  public:
    Crawler(RunResults& results, CrawlEvents& events, CrawlSettings settings = {});
    ~Crawler();
    Crawler(const Crawler&) = delete;
    Crawler& operator=(const Crawler&) = delete;

    // The whole walk of one run. Returns when the walk is over, the stop flag was seen, or
    // abort() was called.
    void _crawl(const std::string& start_url);

    // Checks one normalised address with the run's session. Never throws.
    CheckResult _check_link(HttpSession& session, const std::string& url);

    // Any thread: ends the transfer in flight at once and makes _crawl return promptly,
    // without further events. For a front end that is going away.
    void abort();

  private:
    void log(std::string text, LogTag tag);
    void counter(Counter which);
    // Sleeps `seconds`; false when abort() cut it short.
    bool pause(double seconds);

    RunResults& _results;
    CrawlEvents& _events;
    CrawlSettings _settings;
    std::atomic<bool> _aborted{false};
    std::mutex _session_lock;
    std::condition_variable _wake;
    HttpSession* _session = nullptr;  // the session in use, for abort()
};

}  // namespace tarvilon
