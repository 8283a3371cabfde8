// The walk with several link checks at once. Pages are still fetched one at a time in
// breadth-first order, but the walk goes on to the next page while earlier checks run; what the
// log and the lists get is exactly what the walk in turn gives, in the same order, because each
// page is shown only once every page before it has been, and each anchor only once its check is
// known.
#include <deque>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "html/html_anchor_scanner.h"
#include "http/http_session.h"
#include "http/transfer_pool.h"
#include "url/url_rules.h"
#include "walk/crawler.h"

namespace tarvilon {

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
    std::unordered_map<TransferPool::Id, std::string> checking;  // request -> link
    std::unordered_set<std::string> in_flight;                   // links being checked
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
                auto known = walk.checked_links.find(anchor.link);
                if (known == walk.checked_links.end()) return;
                if (first) show_first_check(anchor, known->second);
                record_link(walk, page.shown_page, anchor, known->second);
            }
            if (page.failure) std::rethrow_exception(page.failure);
            pages.pop_front();
        }
    };

    // Resolves the fetched page's anchors at once, so the walk can go on, and queues the check
    // of each link met for the first time.
    auto read_page = [&](Page& page) {
        std::optional<std::string> text = html_text(*page.response);
        if (!text) return;
        try {
            const PageLinks links = page_links(*text);
            const LinkResolver resolver(walk.queued_addresses.at(page.page), links.base_href);
            for (const std::string& raw_href : links.hrefs) {
                std::optional<Anchor> anchor = resolve_anchor(walk, resolver, raw_href);
                if (!anchor) continue;
                const bool first =
                    !walk.checked_links.contains(anchor->link) && !in_flight.contains(anchor->link);
                if (first) {
                    const TransferPool::Id id = pool.check(anchor->link);
                    checking.emplace(id, anchor->link);
                    in_flight.insert(anchor->link);
                }
                page.anchors.emplace_back(std::move(*anchor), first);
            }
        } catch (...) {
            // Raised when this page's turn to be shown comes, as the walk in turn would.
            page.failure = std::current_exception();
            walking = false;
        }
    };

    while (!stopped()) {
        if (walking && !fetching) {
            while (!walk.queue.empty() &&
                   static_cast<int>(walk.visited_pages.size()) < _settings.max_pages) {
                std::string page = *walk.queue.front();
                walk.queue.pop_front();
                if (walk.visited_pages.contains(page)) continue;
                walk.visited_pages.insert(page);
                const int number = static_cast<int>(walk.visited_pages.size());
                fetch_id = pool.fetch(page);
                std::string shown_page = display_form(walk.queued_addresses.at(page));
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
                walk.checked_links.emplace(link->second, check_result(done.response));
                in_flight.erase(link->second);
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
