/*
 * Walks a site from its start address: pages come off a FIFO queue, their anchors are resolved and
 * normalised, and internal links join the queue. A link is requested the first time it is met;
 * later meetings reuse the cached outcome but still add a record. A stop request lets the current
 * request finish, while abort() cuts it short and silences later events. The walk runs on one
 * thread, and session_lock_ guards the session pointer that abort() reaches from another.
 */
#include "crawler.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "html_tokenizer.h"
#include "http_session.h"
#include "page_text.h"
#include "unicode_text.h"
#include "url_rules.h"

namespace tarvilon {

namespace {

constexpr std::size_t ERROR_TEXT_LIMIT = 80;  // characters of a client's own failure message
constexpr int RULE_LENGTH = 72;

// Prefixes of hrefs that are not links to check; compared case-sensitively.
constexpr std::string_view SKIPPED_PREFIXES[] = {"#", "mailto:", "tel:", "javascript:"};

// Appends whole strings because the box character takes three bytes in UTF-8: 72 of them make 216
// bytes.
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

}  // namespace

Crawler::Crawler(RunResults& results, CrawlEvents& events, CrawlSettings settings)
    : results_(results), events_(events), settings_(settings) {}

Crawler::~Crawler() = default;

// The flag is set before the lock is taken. _crawl registers its session under the same lock and
// then reads the flag, so either this call finds the session or _crawl sees the abort. Passing
// through the lock also keeps pause() from missing the wake-up between its test and its wait.
void Crawler::abort() {
    aborted_ = true;
    std::lock_guard guard(session_lock_);
    if (session_) session_->abort();
    wake_.notify_all();
}

void Crawler::log(std::string text, LogTag tag) {
    if (!aborted_) events_.log_line(std::move(text), tag);
}

void Crawler::counter(Counter which) {
    if (!aborted_) events_.counter_changed(which);
}

// A zero or negative delay returns at once. The predicate looks at the abort flag alone, so
// spurious wake-ups do not shorten the wait and a stop request waits it out.
bool Crawler::pause(double seconds) {
    if (seconds <= 0) return !aborted_;
    std::unique_lock lock(session_lock_);
    wake_.wait_for(lock, std::chrono::duration<double>(seconds),
                   [this] { return aborted_.load(); });
    return !aborted_;
}

// Any status the server sends, 404 included, is returned as a status without an error; error texts
// stand for transfers that failed. After a 405 or 501 the GET's outcome replaces that of HEAD,
// even if the GET fails.
CheckResult Crawler::_check_link(HttpSession& session, const std::string& url) {
    HttpResponse response = session.head(url);
    if (response.ok() && (response.status == 405 || response.status == 501)) {
        // Some servers refuse HEAD; the GET replacing it is closed before its body is read.
        response = session.get_status(url);
    }
    if (response.ok()) return {response.status, std::nullopt};
    switch (response.failure) {
        case Failure::connection:
            return {std::nullopt, std::string(ERROR_CONNECTION)};
        case Failure::read_timeout:
            return {std::nullopt, std::string(ERROR_TIMEOUT)};
        case Failure::too_many_redirects:
            return {std::nullopt, std::string(ERROR_TOO_MANY_REDIRECTS)};
        default:
            return {std::nullopt, first_chars(response.message, ERROR_TEXT_LIMIT)};
    }
}

void Crawler::_crawl(const std::string& start_url) {
    results_._pages_count = 0;
    const std::string start = normalize_url(start_url);
    const std::optional<std::string> base = host_part(start);
    if (!base) return;  // an address the parser rejects ends the run before the first page
    const std::string& base_domain = *base;
    const std::string site = display_form(start);

    HttpSession session(settings_);
    {
        std::lock_guard guard(session_lock_);
        session_ = &session;
        // An abort() that came before the registration found no session to end, so it is applied
        // here.
        if (aborted_) session.abort();
    }
    // Declared after the session and therefore destroyed before it: on each return path the
    // pointer is cleared while the session still exists, and abort() cannot reach a dead one.
    struct Unregister {
        Crawler& crawler;
        ~Unregister() {
            std::lock_guard guard(crawler.session_lock_);
            crawler.session_ = nullptr;
        }
    } unregister{*this};

    std::unordered_set<std::string> visited_pages;
    std::unordered_map<std::string, CheckResult> checked_links;
    std::deque<std::string> queue{start};

    log("Сайт: " + site, LogTag::header);
    log(rule_line(), LogTag::skip);

    // The limit counts pages requested, including those that fail to load or are not HTML.
    while (!queue.empty() && static_cast<int>(visited_pages.size()) < settings_.max_pages) {
        if (results_._stop_flag || aborted_) return;
        const std::string page = std::move(queue.front());
        queue.pop_front();
        // A page can be queued more than once before its first visit: if A and B both link to C,
        // the second C is dropped here.
        if (visited_pages.contains(page)) continue;
        visited_pages.insert(page);
        const int pages = static_cast<int>(visited_pages.size());
        results_._pages_count = pages;
        const std::string shown_page = display_form(page);
        log("[" + std::to_string(pages) + "] " + shown_page, LogTag::page);
        counter(Counter::pages);

        HttpResponse response = session.get_page(page);
        if (aborted_) return;
        // A page that cannot be loaded is logged but adds no record and does not raise the broken
        // counter.
        if (!response.ok()) {
            log("    ✗ Не удалось загрузить: " + response.message, LogTag::broken);
            continue;
        }
        // Tested before the status, so a 404 served as application/json is logged as skipped and
        // adds no record.
        if (response.content_type.find("text/html") == std::string::npos) {
            log("    ↷ Пропущено (не HTML)", LogTag::skip);
            continue;
        }
        const std::string text = decode_body(response.body, response.content_type);
        // The raw body is released now because checking the page's links can take long; only the
        // decoded text is needed from here.
        response.body.clear();
        response.body.shrink_to_fit();

        if (response.status >= 400) {
            // The page is recorded as its own source and target. Its anchors are still followed
            // below, as error pages can carry links too.
            results_.append(LinkRecord{site, shown_page, shown_page, std::string(TYPE_INTERNAL),
                                       response.status, ""});
            log("    ✗ БИТАЯ СТРАНИЦА [" + std::to_string(response.status) + "]", LogTag::broken);
            counter(Counter::broken);
        } else {
            log("    ✓ OK [" + std::to_string(response.status) + "]", LogTag::ok);
        }

        // Collected first: the stop flag is tested before each of them.
        for (const std::string& raw_href : anchor_hrefs(text)) {
            if (results_._stop_flag || aborted_) return;
            const std::string href = trim_unicode(raw_href);
            if (is_skipped(href)) continue;
            // Relative to the address as requested, not where redirects led.
            std::optional<std::string> resolved = resolve_reference(page, href);
            if (!resolved) continue;  // unparseable: skip this anchor, keep the run going
            // Without the fragment, /a#x and /a#y become one address, checked once and visited
            // once.
            if (std::size_t hash = resolved->find('#'); hash != std::string::npos)
                resolved->resize(hash);
            const std::string link = normalize_url(*resolved);
            if (!is_http(link)) continue;
            const bool external = !same_domain(link, base_domain);
            const std::string type(external ? TYPE_EXTERNAL : TYPE_INTERNAL);
            // Queued before its check, so an internal link whose check fails is still fetched as a
            // page if the limit allows.
            if (!external && !visited_pages.contains(link)) queue.push_back(link);

            const std::string shown_link = display_form(link);
            CheckResult result;
            if (auto cached = checked_links.find(link); cached != checked_links.end()) {
                result = cached->second;
            } else {
                // The delay precedes real checks only; cached results and page fetches do not
                // wait.
                if (!pause(settings_.delay_seconds)) return;
                result = _check_link(session, link);
                // An aborted check says nothing about the link, so it must not reach the cache or
                // the results.
                if (aborted_) return;
                checked_links.emplace(link, result);
                const bool broken = !result.status || *result.status >= 400;
                if (broken) {
                    const std::string what =
                        result.status ? std::to_string(*result.status) : result.error.value_or("");
                    log("    ✗ [" + type + "] [" + what + "] " + shown_link, LogTag::broken);
                } else if (external) {
                    log("    ↗ [" + type + "] [" + std::to_string(*result.status) + "] " +
                            shown_link,
                        LogTag::external);
                }
            }

            // append() chooses the list, and its answer selects the counter to announce; plain
            // internal links announce none.
            switch (results_.append(LinkRecord{site, shown_page, shown_link, type, result.status,
                                               result.error.value_or("")})) {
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
    }
}

}  // namespace tarvilon
