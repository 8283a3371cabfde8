#include "walk/crawler.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/ascii_text.h"
#include "base/unicode_text.h"
#include "html/html_anchor_scanner.h"
#include "html/page_text.h"
#include "results/run_texts.h"
#include "url/url_rules.h"

namespace tarvilon {

namespace {

// With several checks at once, no page is taken while the pages taken and not all shown hold
// this many anchors (40 bytes each). Reading ahead lets checks at other hosts overlap; but when
// every page carries one large menu of links to one host, the first page's checks take long
// enough for the walk to read every other page, and it held all their anchors.
constexpr std::size_t MAX_HELD_ANCHORS = std::size_t{1} << 18;

// The fewest bytes of a page that hold an anchor with an href ("<a href>"), in any encoding. While
// pages are being read, the next is fetched only while the anchors they may hold at most would
// leave the held ones under MAX_HELD_ANCHORS, so that the cap holds as if they had been read at
// once; and while fewer than the reader's threads and one are read, enough to keep it busy.
constexpr std::size_t FEWEST_BYTES_PER_ANCHOR = 8;

// A page body this small is read at once when no page is being read: handing it to another
// thread and back would cost more than reading it.
constexpr std::size_t MOST_BYTES_READ_AT_ONCE = std::size_t{16} << 10;

// Prefixes of hrefs that are not links to check; compared case-sensitively.
constexpr std::string_view SKIPPED_PREFIXES[] = {"#", "mailto:", "tel:", "javascript:"};

bool is_skipped(std::string_view href) {
    if (href.empty()) return true;
    // Most hrefs begin with another letter than any prefix: no comparison then.
    for (std::string_view prefix : SKIPPED_PREFIXES) {
        if (href.front() == prefix.front() && href.starts_with(prefix)) return true;
    }
    return false;
}

// Drops what `value` holds, its buffers too: assigning an empty string, even a new one, keeps
// the string's buffer.
template <class T>
void release(T& value) {
    T gone = std::move(value);
    value = T();
}

bool is_http(std::string_view url) {
    return begins_with(url, "http://") || begins_with(url, "https://");
}

// A start page that https could not reach at all: nothing answered, or TLS did not.
bool never_connected(const HttpResponse& response) {
    if (response.failure != Failure::connection) return false;
    switch (response.fault) {
        case ConnectionFault::refused:
        case ConnectionFault::tls_untrusted:
        case ConnectionFault::tls_failed:
        case ConnectionFault::tls_no_store:
        case ConnectionFault::no_answer:
            return true;
        default:
            return false;
    }
}

// A start address with user information: http would send it in the clear.
bool has_user_info(std::string_view url) {
    const std::optional<std::string> host = host_part(url);
    return host && host->find('@') != std::string::npos;
}

// The scheme of a normal form ("https" of "https://h/").
std::string_view scheme_of(std::string_view url) { return url.substr(0, url.find("://")); }

// `url` with its host part (between "scheme://" and the path) replaced by `host`.
std::string with_host_part(std::string_view url, std::string_view host) {
    const std::size_t begin = url.find("://");
    if (begin == std::string_view::npos) return std::string(url);
    const std::size_t from = begin + 3;
    const std::size_t end = std::min(url.find_first_of("/?#", from), url.size());
    return std::string(url.substr(0, from)) + std::string(host) + std::string(url.substr(end));
}

// A page answered with a refusal rather than its own content: its body is not the site's (a
// login form stands in for the page as a block does).
bool is_refusal(const HttpResponse& response) {
    return is_bot_protection(response) || is_login_required(response) || is_rate_limit(response);
}

}  // namespace

Crawler::Crawler(RunResults& results, CrawlEvents& events, CrawlSettings settings)
    : _results(results), _events(events), _settings(settings) {}

Crawler::~Crawler() = default;

void Crawler::abort() {
    _aborted = true;
    std::lock_guard guard(_session_lock);
    if (_pool) _pool->abort();
}

void Crawler::request_stop() {
    _stop_requested = true;
    // The walk may be waiting for a server: it sees the flag now, not at its next look.
    std::lock_guard guard(_session_lock);
    if (_pool) _pool->wake();
}

void Crawler::log(std::string text, LogTag tag) {
    if (!_aborted) _events.log_line(std::move(text), tag);
}

void Crawler::counter(Counter which) {
    if (!_aborted) _events.counter_changed(which);
}

void Crawler::crawl(const std::string& start_url, const std::optional<std::string>& http_fallback) {
    _results.set_run_started(std::chrono::system_clock::now());
    std::optional<HttpResponse> failed = walk_from(start_url);
    if (failed && http_fallback && !stopped() && never_connected(*failed)) {
        if (has_user_info(*http_fallback)) {
            log(std::string(TEXT_NO_HTTP_FALLBACK_LINE), LogTag::warn);
        } else {
            log(http_fallback_line(display_form(normalize_url_as_written(*http_fallback))),
                LogTag::warn);
            _results.set_http_fallback_used(*http_fallback);
            failed = walk_from(*http_fallback);
        }
    }
    if (failed) _results.set_start_failure(start_failure_text(*failed));
}

std::optional<HttpResponse> Crawler::walk_from(const std::string& start_url) {
    const std::string start = normalize_url(start_url);
    const std::optional<std::string> base = host_part(start);
    // An address the parser rejects ends the run at once, as one that could not be reached:
    // nothing was checked, so "done" would be untrue.
    if (!base) {
        HttpResponse rejected;
        rejected.failure = Failure::other;
        rejected.message = unparsed_address_text(display_form(start_url));
        return rejected;
    }

    const int slots = std::max(_settings.parallel_hosts, 1);
    TransferPool pool(_settings, slots);
    const AbortReach<TransferPool> reach(*this, _pool, pool);
    // Ended before the pool, which each read wakes: the walk may be waiting for the network.
    std::optional<PageReader> reader;
    if (slots > 1) reader.emplace(PageReader::threads_for_walk(), [&pool] { pool.wake(); });
    const std::string start_as_written = normalize_url_as_written(start_url);
    Walk walk{pool, slots == 1, *base, display_form(start_as_written)};
    if (reader) walk.reader = &*reader;
    walk.wire_base_domain = host_part(wire_form(start).value_or(start)).value_or(*base);
    _results.set_run_site(walk.site);
    enqueue(walk, known_link(walk, start, start_as_written, LinkKind::internal));
    log(site_line(walk.site), LogTag::header);
    log(rule_line(), LogTag::skip);
    walk_site(walk);
    return std::move(walk.start_failed);
}

bool Crawler::stopped() const { return _stop_requested || _aborted; }

void Crawler::walk_site(Walk& walk) {
    for (;;) {
        if (_aborted) return;
        if (stopped()) {
            // A rate limit's wait ends with the answer the check had; every other request under
            // way ends now, unfinished, as if the stop had come just before it.
            std::vector<TransferPool::Done> ended = walk.pool.end_waits();
            if (!take_ended(walk, ended)) return;
            // A page fetched is read, as it would have been at once.
            take_reads(walk, Reads::all);
            break;
        }
        take_reads(walk, Reads::ended);
        show_known(walk, Showing::going_on);
        go_on(walk);
        show_known(walk, Showing::going_on);
        // While pages are being read, step() waits for them: each read ends its wait.
        if (walk.pool.idle() && walk.reading.empty()) {
            if (!walk.walking) return show_walk_end(walk);
            continue;  // what was read needs no request: read on
        }
        std::vector<TransferPool::Done> ended = walk.pool.step();
        show_waits_begun(walk);
        if (!take_ended(walk, ended)) return;
        show_progress(walk, ProgressCause::in_between);
    }
    // What completed is shown in order up to the first link whose check had not.
    walk.pool.cancel_all();
    show_known(walk, Showing::stopping);
}

bool Crawler::take_ended(Walk& walk, std::vector<TransferPool::Done>& ended) {
    for (TransferPool::Done& done : ended) {
        if (_aborted) return false;
        if (walk.fetching && done.id == walk.fetch_id) {
            Page& page = *walk.fetching;
            walk.fetching = nullptr;
            page.response = std::move(done.response);
            visit_page(walk, page);
        } else if (auto link = walk.checking.find(done.id); link != walk.checking.end()) {
            KnownLink& known = *link->second.known;
            CheckResult check = check_result(done.response);
            if (std::optional<std::string> moved =
                    address_after_redirects(walk, std::string(known.written(*link->second.link)),
                                            done.response.final_url)) {
                if (known.queued && !known.external)
                    walk.check_moves.emplace(&known, normalize_url(*moved));
                // Shown as a page's own redirect is: the site's host as the site writes it.
                check.redirected_to = display_form(normalize_url_as_written(*moved));
            } else {
                // It ended at the address as the page writes it.
                check.redirected_to.clear();
                check.redirects = 0;
            }
            known.check = keep_result(walk, std::move(check));
            known.checking = false;
            walk.checking.erase(link);
            _results.count_link_checked();
        }
    }
    return true;
}

void Crawler::go_on(Walk& walk) {
    if (walk.in_order) {
        if (!walk.pool.idle()) return;
        if (!walk.pages.empty()) return resolve_anchors(walk, walk.pages.front());
    } else if (walk.fetching || walk.held_anchors >= MAX_HELD_ANCHORS) {
        return;
    } else if (!walk.reading.empty() &&
               (walk.reading.size() > walk.reader->threads() ||
                walk.held_anchors + walk.reader->bytes_pending() / FEWEST_BYTES_PER_ANCHOR >=
                    MAX_HELD_ANCHORS)) {
        return;
    }
    if (!walk.walking) return;
    // With pages being read, the first queued page not taken before is still the next: their
    // links join the queue after it. take_page() waits for them when there is none.
    bool wait = false;
    const std::string_view* page = take_page(walk, wait);
    if (!page) {
        walk.walking = wait || !walk.reading.empty();
        return;
    }
    walk.fetch_id = walk.pool.fetch(std::string(*page));
    walk.fetching = &walk.pages.emplace_back(
        Page{walk.pages_taken, page, std::string(walk.links.at(*page).shown(*page))});
}

const std::string_view* Crawler::take_page(Walk& walk, bool& wait) {
    while (!walk.queue.empty() && walk.pages_taken < _settings.max_pages) {
        const std::string_view* page = walk.queue.front();
        if (!walk.visited_pages.contains(std::string(*page)) && walk.links.at(*page).checking) {
            // Its check may yet lead to a page taken already, which one request at a time
            // would know by now: the page waits for it.
            wait = true;
            return nullptr;
        }
        walk.queue.pop_front();
        if (walk.visited_pages.contains(std::string(*page))) continue;
        // Its check was redirected to a page taken already: the same page, not fetched again.
        if (!walk.check_moves.empty()) {
            auto moved = walk.check_moves.find(&walk.links.at(*page));
            if (moved != walk.check_moves.end() && walk.visited_pages.contains(moved->second))
                continue;
        }
        walk.visited_pages.emplace(*page);
        ++walk.pages_taken;
        return page;
    }
    return nullptr;
}

std::optional<std::string> Crawler::address_after_redirects(const Walk& walk,
                                                            const std::string& written,
                                                            const std::string& final_wire) {
    if (final_wire.empty()) return std::nullopt;
    const std::optional<std::string> wire = wire_form(written);
    if (wire && *wire == final_wire) return std::nullopt;
    // The site's host as the site writes it (a name in Unicode rather than in IDNA, say).
    if (host_part(final_wire) == walk.wire_base_domain)
        return with_host_part(final_wire, walk.base_domain);
    return final_wire;
}

void Crawler::locate_page(Walk& walk, Page& page) {
    const HttpResponse& response = *page.response;
    if (!response.ok()) return;
    const std::string written(walk.links.at(*page.page).written(*page.page));
    std::optional<std::string> final_text =
        address_after_redirects(walk, written, response.final_url);
    if (!final_text) return;
    const std::string key = normalize_url(*final_text);
    // A redirect's target comes escaped, as every server sends it: read and shown as a
    // browser's address bar shows it ("/ру/", not "/%D1%80%D1%83/"), one request on the wire.
    page.base = key;
    // Only its spelling moved: the same address.
    if (key == *page.page) return;
    page.moved_to = display_form(normalize_url_as_written(page.base));
    const std::optional<std::string> final_host = host_part(key);
    if (page.number == 1 &&
        (final_host != walk.base_domain || scheme_of(key) != scheme_of(*page.page))) {
        // Where a browser ends up when the site's address is typed: that is the site.
        page.move = Move::site_moved;
        walk.base_domain = final_host.value_or("");
        walk.wire_base_domain = host_part(response.final_url).value_or(walk.base_domain);
        walk.site = page.moved_to;
        // The start address itself is on the first host, which is another site now.
        KnownLink& start = walk.links.at(*page.page);
        start.external = host_part(*page.page) != walk.base_domain;
        _results.set_run_site(walk.site);
        walk.visited_pages.insert(key);
    } else if (host_part(response.final_url) != walk.wire_base_domain) {
        page.move = Move::other_site;
    } else if (!walk.visited_pages.insert(key).second) {
        page.move = Move::seen_before;
    } else {
        page.move = Move::same_site;
    }
}

void Crawler::visit_page(Walk& walk, Page& page) {
    HttpResponse& response = *page.response;
    try {
        locate_page(walk, page);
        if (page.move == Move::other_site || page.move == Move::seen_before) {
            release(response.body);
            return;
        }
        // A refusal's page is the protection's or the server's, not the site's.
        if (response.ok() && is_refusal(response)) {
            release(response.body);
            return;
        }
        if (!is_read(response)) return;
        if (walk.reader &&
            (!walk.reading.empty() || response.body.size() > MOST_BYTES_READ_AT_ONCE)) {
            walk.reader->read(std::move(response.body), response.content_type);
            walk.reading.push_back(&page);
            page.reading = true;
            return;
        }
    } catch (...) {
        page.failure = std::current_exception();
        walk.walking = false;
        return;
    }
    take_read(walk, page, read_page(std::move(response.body), response.content_type));
}

void Crawler::take_reads(Walk& walk, Reads which) {
    while (!walk.reading.empty()) {
        std::optional<PageRead> read =
            which == Reads::all ? walk.reader->take_waiting() : walk.reader->take();
        if (!read) return;
        Page& page = *walk.reading.front();
        walk.reading.pop_front();
        page.reading = false;
        // Read ahead of a page whose failure ended the walk: never shown, as it would never
        // have been taken; its links are not taken either.
        if (!walk.walking) continue;
        take_read(walk, page, std::move(*read));
    }
}

void Crawler::take_read(Walk& walk, Page& page, PageRead read) {
    try {
        if (read.failure) std::rethrow_exception(read.failure);
        const PageText& text = read.text;
        PageLinks& links = read.links;
        // Resolved where the redirects led, as a browser does; else as the page was first
        // written: an escape it spells relative links with is kept in their spelling.
        const std::string base = page.base.empty()
                                     ? std::string(walk.links.at(*page.page).written(*page.page))
                                     : page.base;
        page.resolver = std::make_unique<const LinkResolver>(base, links.base_href, text.encoding);
        release(page.base);
        page.links = std::move(links);
        page.text = std::move(read.text.text);
        page.anchors.reserve(page.links.size());
        page.links_read = true;
    } catch (...) {
        // Raised when this page's turn to be shown comes, as reading it in turn would.
        page.failure = std::current_exception();
        walk.walking = false;
        return;
    }
    if (!walk.in_order) resolve_anchors(walk, page);
}

void Crawler::resolve_anchors(Walk& walk, Page& page) {
    try {
        while (page.next_href < page.links.size()) {
            if (walk.in_order && stopped()) return;
            const std::size_t index = page.next_href++;
            std::optional<Anchor> anchor = resolve_anchor(
                walk, *page.resolver, page.links.href(index, page.text), page.link_texts);
            if (!anchor) continue;
            KnownLink& known = *anchor->known;
            // A working internal link already recorded is only counted (record_link).
            if (!(known.recorded && known.check && !is_broken(known.check->status))) {
                const std::string_view text = page.links.text(index, page.text);
                anchor->text_begin = static_cast<std::uint32_t>(page.link_texts.size());
                anchor->text_size = static_cast<std::uint32_t>(text.size());
                page.link_texts += text;
            }
            anchor->first = !known.check && !known.checking;
            if (anchor->first) {
                walk.checking.emplace(walk.pool.check(std::string(*anchor->link)),
                                      Walk::Checking{anchor->link, &known});
                known.checking = true;
            }
            page.anchors.push_back(*anchor);
            ++walk.held_anchors;
            if (anchor->first && walk.in_order) return;
        }
    } catch (...) {
        page.failure = std::current_exception();
        walk.walking = false;
    }
    // The page may wait long to be shown.
    release(page.text);
    release(page.links);
    page.next_href = 0;
    page.resolver.reset();
}

void Crawler::show_known(Walk& walk, Showing showing) {
    while (!walk.pages.empty()) {
        Page& page = walk.pages.front();
        if (!page.taken_shown) {
            if (showing == Showing::stopping) return;
            show_page_taken(walk, page.number, page.shown_page);
            page.taken_shown = true;
        }
        if (!page.response) return;
        if (!page.outcome_shown) {
            show_page_outcome(walk, page);
            page.outcome_shown = true;
            // Nothing of the site was reached, or only its refusal; abort() is no fault of the
            // site.
            const HttpResponse& response = *page.response;
            if (page.number == 1 &&
                (response.ok() ? is_refusal(response)
                               : response.failure != Failure::aborted &&
                                     response.failure != Failure::body_too_large))
                walk.start_failed = response;
        }
        if (page.reading) return;
        for (; page.shown_anchors < page.anchors.size(); ++page.shown_anchors) {
            const Anchor& anchor = page.anchors[page.shown_anchors];
            const CheckResult* check = anchor.known->check;
            if (!check) return;
            if (anchor.first) show_first_check(page, anchor, *check);
            record_link(walk, page, anchor, *check);
        }
        if (page.next_href < page.links.size()) return;  // read on, one request at a time
        if (page.failure) std::rethrow_exception(page.failure);
        // Under a broken page the line would only repeat that the page is an error page.
        if (page.links_read && page.anchors.empty() && !is_broken(page.response->status))
            log(std::string(TEXT_NO_LINKS_ON_PAGE), LogTag::skip);
        walk.held_anchors -= page.anchors.size();
        walk.pages.pop_front();
    }
}

Crawler::Anchor Crawler::known_link(Walk& walk, std::string_view link, std::string_view written,
                                    LinkKind kind) {
    auto entry = walk.links.find(link);
    if (entry == walk.links.end()) {
        entry = walk.links.try_emplace(_results.keep_text(link)).first;
        KnownLink& known = entry->second;
        std::string shown = display_form(written);
        if (written != link || shown != link)
            known.spelling =
                std::make_unique<const Spelling>(Spelling{std::string(written), std::move(shown)});
        known.external = kind == LinkKind::external;
    }
    return {&entry->first, &entry->second};
}

const CheckResult* Crawler::keep_result(Walk& walk, CheckResult result) {
    // Waits and redirects are the link's own.
    if (!result.waits.empty() || !result.redirected_to.empty() || result.redirects != 0)
        return &walk.results.emplace_back(std::move(result));
    auto [kept, first_time] =
        walk.plain_results.try_emplace({result.status, result.error}, nullptr);
    if (first_time) kept->second = &walk.results.emplace_back(std::move(result));
    return kept->second;
}

void Crawler::enqueue(Walk& walk, const Anchor& page) {
    if (page.known->queued) return;
    page.known->queued = true;
    walk.queue.push_back(page.link);
}

ResultList Crawler::append_record(Walk& walk, std::string_view page, std::string_view link,
                                  LinkKind kind, std::optional<int> status, std::string_view error,
                                  std::string_view text, const CheckResult* check) {
    return _results.append_view(
        RecordView{walk.site, page, link, kind, status, error, text,
                   check ? std::string_view(check->redirected_to) : std::string_view(),
                   check ? static_cast<int>(check->redirects) : 0});
}

void Crawler::show_page_taken(Walk& walk, int number, const std::string& shown_page) {
    _results.set_pages_taken(number);
    log(page_taken_line(number, shown_page), LogTag::page);
    counter(Counter::pages);
    show_progress(walk, ProgressCause::page_taken);
}

void Crawler::show_progress(Walk& walk, ProgressCause cause) {
    if (_aborted) return;
    CrawlProgress progress{_results.pages_taken(), _settings.max_pages, _results.links_checked(),
                           walk.queue.size()};
    add_longest_wait(walk, progress);
    const auto now = std::chrono::steady_clock::now();
    if (cause != ProgressCause::page_taken &&
        (progress == walk.progress || now - walk.progress_sent < PROGRESS_INTERVAL))
        return;
    walk.progress = progress;
    walk.progress_sent = now;
    _events.progress(progress);
}

void Crawler::add_longest_wait(const Walk& walk, CrawlProgress& progress) {
    const std::optional<TransferPool::InFlight> longest = walk.pool.longest_in_flight();
    if (!longest) return;
    if (walk.fetching && longest->id == walk.fetch_id) {
        progress.waiting_for = walk.fetching->shown_page;
    } else if (auto link = walk.checking.find(longest->id); link != walk.checking.end()) {
        progress.waiting_for = link->second.known->shown(*link->second.link);
    } else {
        return;
    }
    progress.waiting_since = longest->since;
}

void Crawler::show_walk_end(const Walk& walk) {
    // Every queued page is one not taken yet: a page joins the queue once.
    if (walk.pages_taken >= _settings.max_pages && !walk.queue.empty()) {
        _results.set_page_limit_reached(_settings.max_pages);
        log(page_limit_line(_settings.max_pages), LogTag::warn);
    }
}

void Crawler::show_page_outcome(Walk& walk, Page& page) {
    const HttpResponse& response = *page.response;
    for (; page.waits_shown < response.waits.size(); ++page.waits_shown)
        log(wait_line(response.waits[page.waits_shown], page.shown_page), LogTag::warn);
    if (!page.moved_to.empty()) log(redirect_line(page.moved_to), LogTag::skip);
    switch (page.move) {
        case Move::site_moved:
            log(site_moved_line(walk.site), LogTag::warn);
            break;
        case Move::other_site:
            // Its link's check already tells its status.
            return log(std::string(TEXT_OTHER_SITE_LINE), LogTag::skip);
        case Move::seen_before:
            return log(std::string(TEXT_SEEN_PAGE_LINE), LogTag::skip);
        case Move::none:
        case Move::same_site:
            break;
    }
    const std::string& shown_page = page.record_page();
    if (!response.ok()) {
        if (response.failure == Failure::aborted) return;
        const std::string why = load_failure_text(response);
        if (response.failure == Failure::body_too_large) {
            // The page is there, only too large to read: not broken; the account tells it.
            log(page_not_read_line(why), LogTag::warn);
            return _results.count_page_not_loaded();
        }
        log(page_load_failed_line(why), LogTag::broken);
        // The start page's failure is the run's, which says so.
        if (page.number == 1) return;
        _results.count_page_not_loaded();
        append_record(walk, shown_page, shown_page, LinkKind::internal, std::nullopt, why);
        counter(Counter::broken);
    } else if (!response.is_html() && !is_refusal(response) &&
               !(page.number == 1 && is_broken(response.status))) {
        // An inner page's error is told by its link's check; the start page has none, so its
        // error is a broken page whatever its type.
        log(std::string(TEXT_NOT_HTML_LINE), LogTag::skip);
    } else if (is_broken(response.status)) {
        // A refusal says what it is, as a link's check does.
        const CheckResult verdict = check_result(response);
        const std::string_view why = verdict.error ? std::string_view(*verdict.error) : "";
        append_record(walk, shown_page, shown_page, LinkKind::internal, response.status, why);
        log(broken_page_line(response.status, why), LogTag::broken);
        counter(Counter::broken);
    } else {
        log(page_ok_line(response.status), LogTag::ok);
    }
}

bool Crawler::is_read(const HttpResponse& response) { return response.ok() && response.is_html(); }

std::optional<Crawler::Anchor> Crawler::resolve_anchor(Walk& walk, const LinkResolver& page,
                                                       std::string_view raw_href,
                                                       std::string& texts) {
    std::string mended;
    const std::string_view href = trim_unicode(raw_href, mended);
    if (is_skipped(href)) return std::nullopt;
    // Resolved, cut before "#" and normalised in one go.
    ResolvedLink& resolved = walk.resolved;
    // Unparseable: skip this anchor, keep the run going.
    if (!page.resolve(href, resolved)) return std::nullopt;
    if (!is_http(resolved.address)) return std::nullopt;
    // same_domain, on the host part the resolution already found.
    const bool external = resolved.host_part() != walk.base_domain;
    Anchor anchor = known_link(walk, resolved.address, resolved.written,
                               external ? LinkKind::external : LinkKind::internal);
    // Every page taken was queued first, so a queued one need not be looked for among them.
    if (!external) enqueue(walk, anchor);
    if (resolved.written != anchor.known->written(*anchor.link)) {
        const std::string shown = display_form(resolved.written);
        anchor.shown_begin = static_cast<std::uint32_t>(texts.size());
        anchor.shown_size = static_cast<std::uint32_t>(shown.size());
        texts += shown;
    }
    return anchor;
}

void Crawler::show_wait(std::string_view shown_link, double seconds) {
    log(wait_line(seconds, shown_link), LogTag::warn);
}

void Crawler::show_waits_begun(Walk& walk) {
    const std::vector<TransferPool::WaitBegun> waits = walk.pool.take_waits_begun();
    if (!walk.in_order || walk.pages.empty()) return;
    Page& front = walk.pages.front();
    for (const TransferPool::WaitBegun& wait : waits) {
        // The page being fetched is the one shown last.
        if (walk.fetching == &front && wait.id == walk.fetch_id && front.taken_shown) {
            log(wait_line(wait.seconds, front.shown_page), LogTag::warn);
            ++front.waits_shown;
            continue;
        }
        if (front.anchors.empty()) continue;
        const Anchor& anchor = front.anchors.back();
        auto link = walk.checking.find(wait.id);
        if (link == walk.checking.end() || link->second.known != anchor.known) continue;
        show_wait(front.shown_of(anchor), wait.seconds);
        ++anchor.known->waits_shown;
    }
}

void Crawler::show_first_check(const Page& page, const Anchor& anchor, const CheckResult& result) {
    const KnownLink& known = *anchor.known;
    const std::string_view shown = page.shown_of(anchor);
    for (std::size_t i = known.waits_shown; i < result.waits.size(); ++i)
        show_wait(shown, result.waits[i]);
    if (is_broken(result.status)) {
        const std::string what =
            result.status ? std::to_string(*result.status) : result.error.value_or("");
        // A status that is not plain breakage says why after the link.
        const std::string_view why =
            result.status && result.error ? std::string_view(*result.error) : std::string_view();
        log(broken_link_line(known.external ? LinkKind::external : LinkKind::internal, what, shown,
                             why),
            LogTag::broken);
    } else if (known.external) {
        log(external_link_line(*result.status, shown), LogTag::external);
    }
}

void Crawler::record_link(Walk& walk, const Page& page, const Anchor& anchor,
                          const CheckResult& result) {
    KnownLink& known = *anchor.known;
    if (!known.external && !is_broken(result.status)) {
        // A menu on every page repeats these by the thousand; the results only count them.
        if (known.recorded) return _results.count_internal_repeat();
        known.recorded = true;
    }
    const LinkKind kind = known.external ? LinkKind::external : LinkKind::internal;
    switch (append_record(walk, page.record_page(), page.shown_of(anchor), kind, result.status,
                          result.error ? std::string_view(*result.error) : std::string_view(),
                          page.text_of(anchor), &result)) {
        case ResultList::broken:
            counter(Counter::broken);
            break;
        case ResultList::external:
            counter(Counter::external);
            break;
        case ResultList::internal:
            break;
    }
}

}  // namespace tarvilon
