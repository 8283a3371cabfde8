// The walk with several link checks at once. Pages are still fetched one at a time in
// breadth-first order, but the walk goes on to the next page while earlier checks run; what the
// log and the lists get is exactly what the walk in turn gives, in the same order, because each
// page is shown only once every page before it has been, and each anchor only once its check is
// known.
#include <deque>
#include <exception>
#include <unordered_map>
#include <vector>

#include "html/html_anchor_scanner.h"
#include "http/http_session.h"
#include "http/transfer_pool.h"
#include "url/url_rules.h"
#include "walk/crawler.h"

namespace tarvilon {

namespace {

// No page is taken while the pages taken and not all shown hold this many anchors (24 bytes
// each). Reading ahead lets checks at other hosts overlap; but when every page carries one
// large menu of links to one host, the first page's checks take long enough for the walk to
// read every other page, and it held all their anchors.
constexpr std::size_t MAX_HELD_ANCHORS = std::size_t{1} << 18;

}  // namespace

void Crawler::walk_in_parallel(Walk& walk) {
    TransferPool pool(_settings, _settings.parallel_hosts);
    const AbortReach<TransferPool> reach(*this, _pool, pool);

    struct Page {
        int number = 0;
        std::string page;
        std::string shown_page;
        std::optional<HttpResponse> response;            // once fetched
        std::vector<std::pair<Anchor, bool>> anchors{};  // with: the link's first occurrence
        std::exception_ptr failure{};  // what ended the walk while this page was read
        bool taken_shown = false;
        bool outcome_shown = false;
        std::size_t shown_anchors = 0;
    };
    std::deque<Page> pages;  // taken and not all shown, in order; references stay valid
    Page* fetching = nullptr;
    TransferPool::Id fetch_id = 0;
    std::unordered_map<TransferPool::Id, KnownLink*> checking;  // request -> link
    std::size_t held_anchors = 0;                               // of the pages above
    bool walking = true;

    // Shows, in order, everything whose outcome is known. When stopping, no page is taken that
    // was not shown as taken already, as the walk in turn takes none after a stop.
    auto show_known = [&](bool stopping) {
        while (!pages.empty()) {
            Page& page = pages.front();
            if (!page.taken_shown) {
                if (stopping) return;
                show_page_taken(page.number, page.shown_page);
                page.taken_shown = true;
            }
            if (!page.response) return;
            if (!page.outcome_shown) {
                show_page_outcome(walk, page.shown_page, *page.response);
                page.outcome_shown = true;
            }
            for (; page.shown_anchors < page.anchors.size(); ++page.shown_anchors) {
                const auto& [anchor, first] = page.anchors[page.shown_anchors];
                const std::optional<CheckResult>& check = anchor.known->check;
                if (!check) return;
                if (first) show_first_check(anchor, *check);
                record_link(walk, page.shown_page, anchor, *check);
            }
            if (page.failure) std::rethrow_exception(page.failure);
            held_anchors -= page.anchors.size();
            pages.pop_front();
        }
    };

    // Resolves the fetched page's anchors at once, so the walk can go on, and queues the check
    // of each link met for the first time.
    auto read_page = [&](Page& page) {
        std::optional<PageText> text = html_text(*page.response);
        if (!text) return;
        try {
            const LinkResolver resolver(page.page, text->encoding);
            for (const std::string& raw_href : anchor_hrefs(text->text)) {
                const std::optional<Anchor> anchor = resolve_anchor(walk, resolver, raw_href);
                if (!anchor) continue;
                KnownLink& known = *anchor->known;
                const bool first = !known.check && !known.checking;
                if (first) {
                    checking.emplace(pool.check(*anchor->link), &known);
                    known.checking = true;
                }
                page.anchors.emplace_back(*anchor, first);
                ++held_anchors;
            }
        } catch (...) {
            // Raised when this page's turn to be shown comes, as the walk in turn would.
            page.failure = std::current_exception();
            walking = false;
        }
    };

    while (!stopped()) {
        if (walking && !fetching && held_anchors < MAX_HELD_ANCHORS) {
            while (!walk.queue.empty() &&
                   static_cast<int>(walk.visited_pages.size()) < _settings.max_pages) {
                std::string page = *walk.queue.front();
                walk.queue.pop_front();
                if (walk.visited_pages.contains(page)) continue;
                walk.visited_pages.insert(page);
                const int number = static_cast<int>(walk.visited_pages.size());
                fetch_id = pool.fetch(page);
                std::string shown_page = display_form(page);
                fetching = &pages.emplace_back(
                    Page{number, std::move(page), std::move(shown_page), std::nullopt});
                break;
            }
            if (!fetching) walking = false;
        }
        show_known(false);
        if (!walking && pool.idle()) return;

        for (TransferPool::Done& done : pool.step()) {
            if (_aborted) return;
            if (fetching && done.id == fetch_id) {
                fetching->response = std::move(done.response);
                read_page(*fetching);
                fetching = nullptr;
            } else if (auto link = checking.find(done.id); link != checking.end()) {
                link->second->check = check_result(done.response);
                link->second->checking = false;
                checking.erase(link);
            }
        }
    }
    if (_aborted) return;
    // Stopped: the checks in flight end now, unfinished; what completed is shown in order up to
    // the first link whose check had not.
    pool.cancel_all();
    show_known(true);
}

}  // namespace tarvilon
