/*
 * Collects one run's findings and facts under one lock, apart from a few atomic counters, with the
 * records' texts kept as numbers into a shared pool. A record goes through append_view, which
 * picks its list, interns its texts and skips working internal links already held; record_at turns
 * the numbers back into texts for views and copies. A new run needs both clear_lists, for lists
 * and pool, and set_run_started, for facts and counters. set_run_ended comes last, since it works
 * out the ending from what the other setters left.
 */
#include "results/run_results.h"

namespace tarvilon {

ResultList RunResults::append(const LinkRecord& record) {
    return append_view(RecordView{record.site, record.page, record.link, record.kind, record.status,
                                  record.error, record.text, record.redirected_to,
                                  record.redirects});
}

// Broken wins over external: an external link with status 404 goes to the broken list, one with
// 200 to the external list, and only a working internal link to the internal one.
ResultList RunResults::append_view(const RecordView& record) {
    ResultList which = record.is_broken()     ? ResultList::broken
                       : record.is_external() ? ResultList::external
                                              : ResultList::internal;
    std::lock_guard guard(_lists_lock);
    // Starts at EMPTY, so the link is looked up in the pool at once; unlike site and page, it has
    // no text remembered from the record before.
    TextPool::Id no_last = TextPool::EMPTY;
    const TextPool::Id link = intern(record.link, no_last);
    if (which == ResultList::internal) {
        ++_internal_occurrences;
        // Text numbers index this vector directly, so it grows to reach the number: link 7 with
        // five entries resizes it to 8, the new ones false.
        if (link >= _internal_links.size()) _internal_links.resize(link + 1);
        if (_internal_links[link]) return which;
        _internal_links[link] = true;
    }
    const bool redirected = !record.redirected_to.empty();
    // The first target stored for a link stays, as try_emplace leaves an existing entry alone.
    if (redirected) _redirect_targets.try_emplace(link, _texts.intern(record.redirected_to));
    const StoredRecord stored{
        intern(record.site, _last_site),
        intern(record.page, _last_page),
        link,
        record.kind,
        static_cast<std::uint8_t>(record.redirects),
        redirected,
        intern(record.error, no_last),
        which == ResultList::internal ? TextPool::EMPTY : _texts.intern(record.text),
        record.status};
    switch (which) {
        case ResultList::broken:
            all_broken.push_back(stored);
            break;
        case ResultList::external:
            all_external.push_back(stored);
            break;
        case ResultList::internal:
            all_internal.push_back(stored);
            break;
    }
    return which;
}

std::string_view RunResults::keep_text(std::string_view text) {
    std::lock_guard guard(_lists_lock);
    return _texts.text(_texts.intern(text));
}

void RunResults::count_internal_repeat() {
    _internal_occurrences.fetch_add(1, std::memory_order_relaxed);
}

TextPool::Id RunResults::intern(std::string_view text, TextPool::Id& last) {
    // Spares the pool's lookup when the text repeats. The caller must hold the lock, as the pool
    // and the remembered number are shared.
    if (last != TextPool::EMPTY && _texts.text(last) == text) return last;
    const TextPool::Id id = _texts.intern(text);
    last = id;
    return id;
}

void RunResults::clear_lists() {
    std::lock_guard guard(_lists_lock);
    all_broken.clear();
    all_external.clear();
    all_internal.clear();
    _internal_links.clear();
    _redirect_targets.clear();
    _internal_occurrences = 0;
    _texts.clear();
    // The remembered numbers belong to the emptied pool; if kept, they would make intern compare
    // against texts that are gone.
    _last_site = _last_page = TextPool::EMPTY;
}

void RunResults::set_start_failure(std::optional<std::string> why) {
    std::lock_guard guard(_lists_lock);
    _start_failure = std::move(why);
}

std::optional<std::string> RunResults::start_failure() const {
    std::lock_guard guard(_lists_lock);
    return _start_failure;
}

void RunResults::set_run_started(std::chrono::system_clock::time_point when) {
    std::lock_guard guard(_lists_lock);
    _facts = RunFacts{};
    _facts.started = when;
    _start_failure.reset();
    _pages_taken = 0;
    _links_checked = 0;
}

void RunResults::set_run_site(std::string site) {
    std::lock_guard guard(_lists_lock);
    _facts.site = std::move(site);
}

void RunResults::count_page_not_loaded() {
    std::lock_guard guard(_lists_lock);
    ++_facts.pages_not_loaded;
}

void RunResults::set_http_fallback_used(std::string address) {
    std::lock_guard guard(_lists_lock);
    _facts.http_fallback_used = std::move(address);
}

void RunResults::set_page_limit_reached(int max_pages) {
    std::lock_guard guard(_lists_lock);
    // A number above 0 is also the mark by which set_run_ended tells this ending from a completed
    // run.
    _facts.page_limit = max_pages;
}

// The page limit stays in the facts even when a fault, a stop or a start failure decides the
// ending, so it has to be read together with `ending`.
void RunResults::set_run_ended(std::chrono::system_clock::time_point when, const RunClose& close) {
    std::lock_guard guard(_lists_lock);
    _facts.ended = when;
    _facts.pages_visited = _pages_taken;
    _facts.failure.reset();
    // As the closing lines tell it: the program's own fault first, since a stop does not
    // explain it; then a stop before a failure.
    if (close.fault) {
        _facts.ending = RunEnding::broke_off;
        _facts.failure = close.fault;
    } else if (close.stopped) {
        _facts.ending = RunEnding::stopped;
    } else if (_start_failure) {
        _facts.ending = RunEnding::failed;
        _facts.failure = _start_failure;
    } else if (_facts.page_limit > 0) {
        _facts.ending = RunEnding::page_limit;
    } else {
        _facts.ending = RunEnding::completed;
    }
}

RunFacts RunResults::run_facts() const {
    std::lock_guard guard(_lists_lock);
    return _facts;
}

std::size_t RunResults::broken_count() const {
    std::lock_guard guard(_lists_lock);
    return all_broken.size();
}

std::size_t RunResults::external_count() const {
    std::lock_guard guard(_lists_lock);
    return all_external.size();
}

std::size_t RunResults::internal_count() const {
    std::lock_guard guard(_lists_lock);
    // Three pages linking to one working address count 3 here, while all_internal holds one
    // record.
    return _internal_occurrences;
}

RecordView RunResults::record_at(const void* list, std::size_t index) {
    const PooledList& pooled = *static_cast<const PooledList*>(list);
    const StoredRecord& r = (*pooled.records)[index];
    const TextPool& texts = *pooled.texts;
    // at() throws for a link that is missing from the map; the flag is set only on records whose
    // link append_view has already put there.
    const TextPool::Id target =
        r.redirected ? pooled.redirect_targets->at(r.link) : TextPool::EMPTY;
    return {texts.text(r.site),  texts.text(r.page), texts.text(r.link), r.kind,     r.status,
            texts.text(r.error), texts.text(r.text), texts.text(target), r.redirects};
}

// The caller holds the lock: one thread must not take a std::mutex twice, so this takes none. The
// strings are copied out of the pool and stay valid after the lock is released.
std::vector<LinkRecord> RunResults::copy(const std::vector<StoredRecord>& list) const {
    std::vector<LinkRecord> records;
    records.reserve(list.size());
    const PooledList pooled{&_texts, &list, &_redirect_targets};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const RecordView r = record_at(&pooled, i);
        records.push_back({std::string(r.site), std::string(r.page), std::string(r.link), r.kind,
                           r.status, std::string(r.error), std::string(r.text),
                           std::string(r.redirected_to), static_cast<std::uint8_t>(r.redirects)});
    }
    return records;
}

std::vector<LinkRecord> RunResults::broken() const {
    std::lock_guard guard(_lists_lock);
    return copy(all_broken);
}

std::vector<LinkRecord> RunResults::external() const {
    std::lock_guard guard(_lists_lock);
    return copy(all_external);
}

std::vector<LinkRecord> RunResults::internal() const {
    std::lock_guard guard(_lists_lock);
    return copy(all_internal);
}

}  // namespace tarvilon
