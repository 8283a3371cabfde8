#pragma once

// The pipeline of one run, page by page from the start address, breadth-first:
// 1. visit a page: HttpSession fetches it; page_text decodes an HTML body to UTF-8;
// 2. html/ (HtmlAnchorScanner) yields its anchors' hrefs in document order and its base href;
// 3. record an anchor: url_rules resolves and normalises it; an internal page joins the queue;
// 4. a new link is checked once (HEAD, GET on 405/501); RunResults gets its LinkRecord.
// With parallel_hosts above 1, TransferPool runs the checks of several hosts at once while the
// walk goes on, and each page's lines are shown in order once its checks are known.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "http/crawl_settings.h"
#include "http/link_check.h"
#include "results/crawl_events.h"
#include "results/run_results.h"

namespace tarvilon {

class HttpSession;
struct HttpResponse;
class LinkResolver;
class TransferPool;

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
    // The state of one walk: the queue of pages and what has been seen so far.
    struct Walk {
        HttpSession* session;  // the walk's own session; none when a pool makes the requests
        const std::string base_domain;  // host part of the start address
        const std::string site;         // the start address as shown
        // Every address ever queued, once, with the spelling it was first met in (the page is
        // shown and its links resolved as written there); the queue refers to them, since a
        // page linked from thousands of places stands in it as often.
        std::unordered_map<std::string, std::string> queued_addresses{};
        std::deque<const std::string*> queue{};
        std::unordered_set<std::string> visited_pages{};
        std::unordered_map<std::string, CheckResult> checked_links{};
        LinkRecord record{};  // filled for each append; its strings keep their buffers
    };

    // A link that an anchor of a page gives.
    struct Anchor {
        std::string link;  // normalised
        std::string shown_link;
        bool external = false;
    };

    // One page after the other, each link checked when it is met, after the delay: the
    // window's timing.
    void walk_in_turn(Walk& walk);
    // Up to parallel_hosts checks at once, the pages still fetched one at a time in order.
    void walk_in_parallel(Walk& walk);

    // Fetches one page, records it when broken, and records each of its anchors. False when
    // the run is to end now.
    bool visit_page(Walk& walk, const std::string& page);
    // Resolves one href found on `page`, queues it when it is an internal page, checks it
    // unless checked before, and appends its record. False when the run is to end now.
    bool record_anchor(Walk& walk, const LinkResolver& page, const std::string& shown_page,
                       const std::string& raw_href);

    // The steps both walks share, each in the order the log shows them.
    // "[N] page": the page is taken as the Nth.
    void show_page_taken(int number, const std::string& shown_page);
    // The fetch's outcome line, and the broken-page record.
    void show_page_outcome(Walk& walk, const std::string& shown_page, const HttpResponse& response);
    // The page's text when it is HTML; the body is dropped.
    static std::optional<std::string> html_text(HttpResponse& response);
    // The href's link, when it gives one; an internal page joins the queue. `page` resolves
    // against the page's base element, or else the page address as requested, not where
    // redirects led.
    std::optional<Anchor> resolve_anchor(Walk& walk, const LinkResolver& page,
                                         const std::string& raw_href);
    // Appends `page` to the end of the queue; `as_written` is kept when it is new there.
    static void enqueue(Walk& walk, const std::string& page, const std::string& as_written);
    // The line of a link's first check, when it is broken or external.
    void show_first_check(const Anchor& anchor, const CheckResult& result);
    // The link's record on `shown_page` and its counter.
    void record_link(Walk& walk, const std::string& shown_page, const Anchor& anchor,
                     const CheckResult& result);
    // Appends one record of `walk.site` and returns the list it went to.
    ResultList append_record(Walk& walk, std::string_view page, std::string_view link,
                             std::string_view type, std::optional<int> status,
                             std::string_view error);
    // The stop flag or abort() was seen.
    bool stopped() const;
    void log(std::string text, LogTag tag);
    void counter(Counter which);
    // Sleeps `seconds`; false when abort() cut it short.
    bool pause(double seconds);

    // While it lives, abort() reaches `target` through `slot`; when abort() came first, the
    // target is aborted at once.
    template <class T>
    class AbortReach {
      public:
        AbortReach(Crawler& crawler, T*& slot, T& target) : _crawler(crawler), _slot(slot) {
            std::lock_guard guard(_crawler._session_lock);
            _slot = &target;
            if (_crawler._aborted) target.abort();
        }
        ~AbortReach() {
            std::lock_guard guard(_crawler._session_lock);
            _slot = nullptr;
        }
        AbortReach(const AbortReach&) = delete;
        AbortReach& operator=(const AbortReach&) = delete;

      private:
        Crawler& _crawler;
        T*& _slot;
    };

    RunResults& _results;
    CrawlEvents& _events;
    CrawlSettings _settings;
    std::atomic<bool> _aborted{false};
    std::mutex _session_lock;
    std::condition_variable _wake;
    HttpSession* _session = nullptr;  // the session in use, for abort()
    TransferPool* _pool = nullptr;    // the pool in use, for abort()
};

}  // namespace tarvilon
