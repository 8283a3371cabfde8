#include "walk/crawler.h"

#include <chrono>
#include <vector>

#include "base/unicode_text.h"
#include "html/html_anchor_scanner.h"
#include "html/page_text.h"
#include "http/http_session.h"
#include "http/transfer_pool.h"
#include "url/url_rules.h"

namespace tarvilon {

namespace {

constexpr int RULE_LENGTH = 72;

// Prefixes of hrefs that are not links to check; compared case-sensitively.
constexpr std::string_view SKIPPED_PREFIXES[] = {"#", "mailto:", "tel:", "javascript:"};

std::string rule_line() {
    std::string rule;
    for (int i = 0; i < RULE_LENGTH; ++i) rule += "─";
    return rule;
}

bool is_skipped(std::string_view href) {
    if (href.empty()) return true;
    for (std::string_view prefix : SKIPPED_PREFIXES) {
        if (href.starts_with(prefix)) return true;
    }
    return false;
}

bool is_http(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

// Only an exact, case-sensitive "text/html" in the Content-Type makes a page HTML.
bool is_html(const HttpResponse& response) {
    return response.content_type.find("text/html") != std::string::npos;
}

}  // namespace

Crawler::Crawler(RunResults& results, CrawlEvents& events, CrawlSettings settings)
    : _results(results), _events(events), _settings(settings) {}

Crawler::~Crawler() = default;

void Crawler::abort() {
    _aborted = true;
    std::lock_guard guard(_session_lock);
    if (_session) _session->abort();
    if (_pool) _pool->abort();
    _wake.notify_all();
}

void Crawler::log(std::string text, LogTag tag) {
    if (!_aborted) _events.log_line(std::move(text), tag);
}

void Crawler::counter(Counter which) {
    if (!_aborted) _events.counter_changed(which);
}

bool Crawler::pause(double seconds) {
    if (seconds <= 0) return !_aborted;
    std::unique_lock lock(_session_lock);
    _wake.wait_for(lock, std::chrono::duration<double>(seconds),
                   [this] { return _aborted.load(); });
    return !_aborted;
}

CheckResult Crawler::_check_link(HttpSession& session, const std::string& url) {
    HttpResponse response = session.head(url);
    // Some servers refuse HEAD; the GET replacing it is closed before its body is read.
    if (head_refused(response)) response = session.get_status(url);
    return check_result(response);
}

void Crawler::_crawl(const std::string& start_url) {
    _results._pages_count = 0;
    const std::string start = normalize_url(start_url);
    const std::optional<std::string> base = host_part(start);
    if (!base) return;  // an address the parser rejects ends the run before the first page

    const std::string start_as_written = normalize_url_as_written(start_url);
    Walk walk{nullptr, *base, display_form(start_as_written)};
    walk.record.site = walk.site;
    enqueue(walk, start, start_as_written);
    log("Сайт: " + walk.site, LogTag::header);
    log(rule_line(), LogTag::skip);
    if (_settings.parallel_hosts > 1) {
        walk_in_parallel(walk);
    } else {
        walk_in_turn(walk);
    }
}

void Crawler::walk_in_turn(Walk& walk) {
    HttpSession session(_settings);
    const AbortReach<HttpSession> reach(*this, _session, session);
    walk.session = &session;

    while (!walk.queue.empty() &&
           static_cast<int>(walk.visited_pages.size()) < _settings.max_pages) {
        if (stopped()) return;
        const std::string& page = *walk.queue.front();
        walk.queue.pop_front();
        if (walk.visited_pages.contains(page)) continue;
        if (!visit_page(walk, page)) return;
    }
}

bool Crawler::stopped() const { return _results._stop_flag || _aborted; }

bool Crawler::visit_page(Walk& walk, const std::string& page) {
    walk.visited_pages.insert(page);
    const std::string& page_as_written = walk.queued_addresses.at(page);
    const std::string shown_page = display_form(page_as_written);
    show_page_taken(static_cast<int>(walk.visited_pages.size()), shown_page);

    HttpResponse response = walk.session->get_page(page);
    if (_aborted) return false;
    show_page_outcome(walk, shown_page, response);
    const std::optional<std::string> text = html_text(response);
    if (!text) return true;

    const PageLinks links = page_links(*text);
    const LinkResolver resolver(page_as_written, links.base_href);
    // Collected first: the stop flag is tested before each of them.
    for (const std::string& raw_href : links.hrefs) {
        if (stopped()) return false;
        if (!record_anchor(walk, resolver, shown_page, raw_href)) return false;
    }
    return true;
}

bool Crawler::record_anchor(Walk& walk, const LinkResolver& page, const std::string& shown_page,
                            const std::string& raw_href) {
    const std::optional<Anchor> anchor = resolve_anchor(walk, page, raw_href);
    if (!anchor) return true;
    const CheckResult* result = nullptr;
    if (auto cached = walk.checked_links.find(anchor->link); cached != walk.checked_links.end()) {
        result = &cached->second;
    } else {
        if (!pause(_settings.delay_seconds)) return false;
        CheckResult checked = _check_link(*walk.session, anchor->link);
        if (_aborted) return false;
        result = &walk.checked_links.emplace(anchor->link, std::move(checked)).first->second;
        show_first_check(*anchor, *result);
    }
    record_link(walk, shown_page, *anchor, *result);
    return true;
}

void Crawler::enqueue(Walk& walk, const std::string& page, const std::string& as_written) {
    walk.queue.push_back(&walk.queued_addresses.try_emplace(page, as_written).first->first);
}

ResultList Crawler::append_record(Walk& walk, std::string_view page, std::string_view link,
                                  std::string_view type, std::optional<int> status,
                                  std::string_view error) {
    LinkRecord& record = walk.record;
    record.page = page;
    record.link = link;
    record.type = type;
    record.status = status;
    record.error = error;
    return _results.append(record);
}

void Crawler::show_page_taken(int number, const std::string& shown_page) {
    _results._pages_count = number;
    log("[" + std::to_string(number) + "] " + shown_page, LogTag::page);
    counter(Counter::pages);
}

void Crawler::show_page_outcome(Walk& walk, const std::string& shown_page,
                                const HttpResponse& response) {
    if (!response.ok()) {
        log("    ✗ Не удалось загрузить: " + response.message, LogTag::broken);
    } else if (!is_html(response)) {
        log("    ↷ Пропущено (не HTML)", LogTag::skip);
    } else if (is_broken(response.status)) {
        append_record(walk, shown_page, shown_page, TYPE_INTERNAL, response.status, "");
        log("    ✗ БИТАЯ СТРАНИЦА [" + std::to_string(response.status) + "]", LogTag::broken);
        counter(Counter::broken);
    } else {
        log("    ✓ OK [" + std::to_string(response.status) + "]", LogTag::ok);
    }
}

std::optional<std::string> Crawler::html_text(HttpResponse& response) {
    if (!response.ok() || !is_html(response)) return std::nullopt;
    return decode_body(std::move(response.body), response.content_type);
}

std::optional<Crawler::Anchor> Crawler::resolve_anchor(Walk& walk, const LinkResolver& page,
                                                       const std::string& raw_href) {
    const std::string href = trim_unicode(raw_href);
    if (is_skipped(href)) return std::nullopt;
    // Resolved, cut before "#" and normalised in one go.
    std::optional<ResolvedLink> resolved = page.resolve(href);
    if (!resolved) return std::nullopt;  // unparseable: skip this anchor, keep the run going
    if (!is_http(resolved->address)) return std::nullopt;
    // same_domain, on the host part the resolution already found.
    const bool external = resolved->host_part() != walk.base_domain;
    std::string link = std::move(resolved->address);
    if (!external && !walk.visited_pages.contains(link)) enqueue(walk, link, resolved->written);
    std::string shown_link = display_form(resolved->written);
    return Anchor{std::move(link), std::move(shown_link), external};
}

void Crawler::show_first_check(const Anchor& anchor, const CheckResult& result) {
    const std::string type(anchor.external ? TYPE_EXTERNAL : TYPE_INTERNAL);
    if (is_broken(result.status)) {
        const std::string what =
            result.status ? std::to_string(*result.status) : result.error.value_or("");
        log("    ✗ [" + type + "] [" + what + "] " + anchor.shown_link, LogTag::broken);
    } else if (anchor.external) {
        log("    ↗ [" + type + "] [" + std::to_string(*result.status) + "] " + anchor.shown_link,
            LogTag::external);
    }
}

void Crawler::record_link(Walk& walk, const std::string& shown_page, const Anchor& anchor,
                          const CheckResult& result) {
    const std::string_view type = anchor.external ? TYPE_EXTERNAL : TYPE_INTERNAL;
    switch (append_record(walk, shown_page, anchor.shown_link, type, result.status,
                          result.error ? std::string_view(*result.error) : std::string_view())) {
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
