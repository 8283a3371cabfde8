#pragma once

// The pipeline of one run, page by page from the start address, breadth-first:
// 1. visit a page: HttpSession fetches it; page_text decodes an HTML body to UTF-8;
// 2. html/ (HtmlAnchorScanner) yields its anchors' hrefs in document order and its base href;
// 3. record an anchor: url_rules resolves and normalises it; an internal page joins the queue;
// 4. a new link is checked once (HttpSession::Method::check); RunResults gets its LinkRecord.
// Every request goes through one TransferPool. With one slot (parallel_hosts 1) the walk makes
// one request at a time: each link checked when it is met, after the delay. With more (the
// default, PARALLEL_HOSTS), the checks of several hosts run at once while the walk goes on, the
// pages are read on a few threads of a PageReader while the next is fetched, and each page's
// lines are shown in order once its checks are known.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "html/html_anchor_scanner.h"
#include "html/page_text.h"
#include "http/crawl_settings.h"
#include "http/http_session.h"
#include "http/link_check.h"
#include "http/transfer_pool.h"
#include "results/crawl_events.h"
#include "results/run_results.h"
#include "url/url_rules.h"
#include "walk/page_reader.h"

namespace tarvilon {

// Walks one site breadth-first and checks its links; one object per run, on the worker thread.
class Crawler {
  public:
    Crawler(RunResults& results, CrawlEvents& events, CrawlSettings settings = {});
    ~Crawler();
    Crawler(const Crawler&) = delete;
    Crawler& operator=(const Crawler&) = delete;

    // The whole walk of one run. Returns when the walk is over, a stop was asked for, or
    // abort() was called. When the start page cannot connect at all and there is
    // `http_fallback`, the run walks from that address instead.
    void crawl(const std::string& start_url,
               const std::optional<std::string>& http_fallback = std::nullopt);

    // Any thread: ends the transfer in flight at once and makes _crawl return promptly,
    // without further events. For a front end that is going away.
    void abort();
    // Any thread: the walk stops, and its wait for the network ends now, so that it sees the
    // request at once rather than at its next look.
    void request_stop();
    // Only the flag, which the walk sees at its next look (within a poll interval): safe in a
    // signal handler.
    void request_stop_at_next_look() noexcept { _stop_requested = true; }
    bool stop_requested() const { return _stop_requested; }

  private:
    // How an address was first met, when that is not its normal form as it stands.
    struct Spelling {
        std::string written;
        std::string shown;
    };

    // What the walk knows of one address its pages link to (or of the start page), kept once
    // however often the address is met: a run meets hundreds of thousands, so it is small.
    struct KnownLink {
        // As first met (its normal form as written; a page is shown and its links resolved as
        // written there, since escapes and raw UTF-8 spell one address) and its display_form;
        // none when both are the address itself, as for most.
        std::unique_ptr<const Spelling> spelling{};
        const CheckResult* check = nullptr;  // once checked; kept in Walk::results
        bool external = false;               // on another host part than the start address
        bool queued = false;                 // joined the queue of pages
        bool checking = false;               // its check is queued or in flight
        bool recorded = false;               // a working internal record of it is in the results
        std::uint8_t waits_shown = 0;        // rate-limit waits logged while they began

        std::string_view written(std::string_view link) const {
            return spelling ? std::string_view(spelling->written) : link;
        }
        std::string_view shown(std::string_view link) const {
            return spelling ? std::string_view(spelling->shown) : link;
        }
    };

    // A link that an anchor of a page gives: its address's entry in Walk::links. A walk with
    // several slots holds many (MAX_HELD_ANCHORS), so it is small.
    struct Anchor {
        const std::string_view* link;  // normalised, the entry's key
        KnownLink* known;
        // In its Page::link_texts: its text, and how it is shown as this page spells it, when
        // that differs from known->written (else none).
        std::uint32_t text_begin = 0, text_size = 0;
        std::uint32_t shown_begin = 0, shown_size = 0;
        bool first = false;  // the link's first occurrence
    };

    // Where a fetched page's redirects led it, as the walk takes it.
    enum class Move {
        none,         // it stayed where it was asked for (or only its spelling changed)
        same_site,    // to another page of the site: visited under that address
        site_moved,   // the start page, to another scheme or host part: that is the site now
        other_site,   // to another host part: no page of this site
        seen_before,  // to a page the walk has taken already
    };

    // A page taken and not yet all shown.
    struct Page {
        int number = 0;
        const std::string_view* page = nullptr;  // normalised, the key of its entry in Walk::links
        std::string shown_page{};
        std::optional<HttpResponse> response{};  // once fetched
        Move move = Move::none;
        std::string moved_to{};  // where its redirects led, as shown, when they moved it
        std::string base{};      // that address as text, which its relative links resolve against
        std::size_t waits_shown = 0;  // rate-limit waits of its fetch logged as they began

        // The page its records name: where the page was read.
        const std::string& record_page() const { return moved_to.empty() ? shown_page : moved_to; }
        std::string_view text_of(const Anchor& anchor) const {
            return std::string_view(link_texts).substr(anchor.text_begin, anchor.text_size);
        }
        std::string_view shown_of(const Anchor& anchor) const {
            return anchor.shown_size == 0
                       ? anchor.known->shown(*anchor.link)
                       : std::string_view(link_texts).substr(anchor.shown_begin, anchor.shown_size);
        }
        // Set by visit_page for an HTML page: its text and its anchors, resolved from
        // `next_href` on; both are dropped once every href is resolved.
        std::unique_ptr<const LinkResolver> resolver{};
        std::string text{};
        PageLinks links{};
        std::size_t next_href = 0;
        // The texts of the anchors that give a link, one after another, copied out of the
        // page's text as each is resolved (only those a record may show), and the links that
        // this page spells otherwise than where they were first met, as shown.
        std::string link_texts{};
        std::vector<Anchor> anchors{};
        std::exception_ptr failure{};  // what ended the walk while this page was read
        bool reading = false;          // its text is being read (Walk::reader)
        bool links_read = false;       // an HTML page whose hrefs were taken
        bool taken_shown = false;
        bool outcome_shown = false;
        std::size_t shown_anchors = 0;
    };

    // The state of one walk: the queue of pages and what has been seen so far.
    struct Walk {
        TransferPool& pool;  // makes every request of the run
        // One request at a time: the next page or check starts only once everything before it
        // is shown, and the stop flag is tested before each page and each anchor. Either way a
        // stop ends the request under way.
        const bool in_order;
        // Host part of the start address, and the start address as shown; both of where the
        // start page's redirects led when they led to another scheme or host part.
        std::string base_domain;
        std::string site;
        std::string wire_base_domain{};  // base_domain in wire form, as redirects give hosts
        // Every address met, once, by its normal form, whose text the results keep
        // (RunResults::keep_text) and share with the records that show it. Entries stay in place
        // as it grows: the queue and the anchors refer to them.
        std::unordered_map<std::string_view, KnownLink> links{};
        std::deque<const std::string_view*> queue{};
        // Pages taken, and the addresses their redirects led to on the site.
        std::unordered_set<std::string> visited_pages{};
        int pages_taken = 0;
        // Internal links whose check's redirects led to another address of the site: its
        // normal form. A queued page whose check led to a visited page is that page.
        std::unordered_map<const KnownLink*, std::string> check_moves{};
        // The checks' results, each distinct one kept once: most links share a few.
        std::deque<CheckResult> results{};
        std::map<std::pair<std::optional<int>, std::optional<std::string>>, const CheckResult*>
            plain_results{};
        ResolvedLink resolved{};   // each href's, in the same buffers
        std::deque<Page> pages{};  // taken and not all shown, in order; references stay valid
        Page* fetching = nullptr;
        TransferPool::Id fetch_id = 0;
        // With several slots, fetched pages are read on the reader's threads while the walk
        // goes on, and taken back in order; the next page may be fetched meanwhile.
        PageReader* reader = nullptr;
        std::deque<Page*> reading{};    // in order
        std::size_t reading_bytes = 0;  // their bodies
        struct Checking {
            const std::string_view* link;  // the entry's key
            KnownLink* known;
        };
        std::unordered_map<TransferPool::Id, Checking> checking{};  // request -> link
        std::size_t held_anchors = 0;                               // of `pages`
        bool walking = true;                                        // pages may still be taken
        std::optional<HttpResponse> start_failed{};  // the start page's, when it failed
        CrawlProgress progress{};                    // as last sent
        std::chrono::steady_clock::time_point progress_sent{};
    };

    // The walk from `start_url`; the start page's failed response, when it failed.
    std::optional<HttpResponse> walk_from(const std::string& start_url);
    // The walk: pages taken, fetched and read, checks queued, outcomes shown in order, until
    // the queue is done, the stop flag was seen or abort() was called.
    void walk_site(Walk& walk);
    // Takes in the requests that ended: a page fetched is read, a check's result kept. False
    // once abort() was seen.
    bool take_ended(Walk& walk, std::vector<TransferPool::Done>& ended);
    // Starts what the walk may start now: the next page's fetch, or, one request at a time, the
    // next anchors of the page being read.
    void go_on(Walk& walk);
    // The next page to fetch: the first queued one not taken before (nor reached by an earlier
    // page's redirects, nor led by its check's redirects to such a page), while fewer than
    // max_pages were; it is taken now. None when there is no such page.
    // None, with `wait`, also while the first such page's check has not ended.
    const std::string_view* take_page(Walk& walk, bool& wait);
    // The fetched page, read: where its redirects led it (locate_page), and its text, when an
    // HTML page of the site, gives the anchors' hrefs (take_read). A refusal's page (a bot
    // wall, a rate limit) is not read. Its outcome is shown in order. With a reader, its text
    // is read there, and taken back by take_reads.
    void visit_page(Walk& walk, Page& page);
    // The page's links, read: its anchors' hrefs, resolved against its base element, or else
    // the address its redirects reached (without redirects, the page address as first
    // written), and their texts.
    void take_read(Walk& walk, Page& page, PageRead read);
    // The reads that ended, in order, up to the first that has not; with `all`, every read
    // given, waited for.
    enum class Reads { ended, all };
    void take_reads(Walk& walk, Reads which);
    // Resolves the page's hrefs and queues the check of each link met for the first time: all
    // at once, or, one request at a time, up to the first check (the stop flag tested before
    // each href).
    void resolve_anchors(Walk& walk, Page& page);
    // Shows, in order, everything whose outcome is known. When stopping, no page is shown as
    // taken that was not already, as no page is taken after a stop.
    enum class Showing { going_on, stopping };
    void show_known(Walk& walk, Showing showing);

    // The steps of the walk, each in the order the log shows them.
    // "[N] page": the page is taken as the Nth; the progress says so at once.
    void show_page_taken(Walk& walk, int number, const std::string& shown_page);
    // The progress, when it is the page's first or changed and PROGRESS_INTERVAL has passed.
    enum class ProgressCause { page_taken, in_between };
    void show_progress(Walk& walk, ProgressCause cause);
    // The request under way that has waited longest, as the log shows its address.
    static void add_longest_wait(const Walk& walk, CrawlProgress& progress);
    // The walk ended by itself: when the page limit left pages in the queue, the results and a
    // line say so.
    void show_walk_end(const Walk& walk);
    // The fetch's outcome lines (its waits, where it was redirected), and the broken-page
    // record.
    void show_page_outcome(Walk& walk, Page& page);
    // Where the fetched page's redirects led, as the walk takes it (Move); a page that moved on
    // the site joins the visited pages under its new address.
    void locate_page(Walk& walk, Page& page);
    // The address, as text, that a request of `written` ended at (`final_wire`, in wire form),
    // when that is another one; on the site's host it is written with the site's host part.
    static std::optional<std::string> address_after_redirects(const Walk& walk,
                                                              const std::string& written,
                                                              const std::string& final_wire);
    // A page read for its links: an HTML page that came.
    static bool is_read(const HttpResponse& response);
    // The href's link, when it gives one; an internal page joins the queue. `page` resolves
    // against the page's base element, or else the address the page's redirects reached; a
    // spelling of the link that the entry does not show goes to the end of `texts`.
    std::optional<Anchor> resolve_anchor(Walk& walk, const LinkResolver& page,
                                         std::string_view raw_href, std::string& texts);
    // The entry of normalised `link`, made when the address is met for the first time.
    // `written` is its spelling there, which the entry keeps (normalize_url_as_written).
    Anchor known_link(Walk& walk, std::string_view link, std::string_view written, LinkKind kind);
    // The check's result, kept in `walk.results`: one without waits or redirects (a status and
    // an error) shared with the links that have the same.
    static const CheckResult* keep_result(Walk& walk, CheckResult result);
    // Appends the anchor's page to the end of the queue unless it was queued before: a page is
    // taken at its first place in the queue, so a later place would only be skipped, and a
    // page linked from every page of a large menu would stand in the queue once per occurrence.
    static void enqueue(Walk& walk, const Anchor& page);
    // The line of a link's first check, when it is broken or external.
    void show_first_check(const Page& page, const Anchor& anchor, const CheckResult& result);
    void show_wait(std::string_view shown_link, double seconds);
    // One at a time, a rate limit's wait is logged as it begins: the link waiting is the next
    // to be shown, so the line stands where the walk in turn puts it after the wait.
    void show_waits_begun(Walk& walk);
    // The link's record on the page, with the anchor's text, and its counter.
    void record_link(Walk& walk, const Page& page, const Anchor& anchor, const CheckResult& result);
    // Appends one record of `walk.site` and returns the list it went to. A link's record has
    // its anchor's text and its `check`, which tells where its redirects led.
    ResultList append_record(Walk& walk, std::string_view page, std::string_view link,
                             LinkKind kind, std::optional<int> status, std::string_view error,
                             std::string_view text = {}, const CheckResult* check = nullptr);
    // The stop flag or abort() was seen.
    bool stopped() const;
    void log(std::string text, LogTag tag);
    void counter(Counter which);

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
    std::atomic<bool> _stop_requested{false};
    std::atomic<bool> _aborted{false};
    std::mutex _session_lock;
    TransferPool* _pool = nullptr;  // the pool in use, for abort()
};

}  // namespace tarvilon
