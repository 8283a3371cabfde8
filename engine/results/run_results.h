#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "results/link_record.h"
#include "results/record_list.h"
#include "results/text_pool.h"

namespace tarvilon {

enum class ResultList { broken, external, internal };

// How a run ended, as the report tells it.
enum class RunEnding {
    completed,   // the walk took every page it found
    stopped,     // the user stopped it
    page_limit,  // pages were left in the queue when the page limit was reached
    failed,      // the start page could not be loaded
    broke_off,   // an error inside the program ended the walk
};

// What a run was, besides what it found.
struct RunFacts {
    std::string site{};  // as the log's "Сайт:" line shows it; empty when no walk began
    std::optional<std::chrono::system_clock::time_point> started{};
    std::optional<std::chrono::system_clock::time_point> ended{};
    int pages_visited = 0;
    RunEnding ending = RunEnding::completed;
    int page_limit = 0;        // when ending is page_limit: the limit reached
    int pages_not_loaded = 0;  // pages taken whose fetch failed
    // The http address the run went on with after https could not connect, when it did.
    std::optional<std::string> http_fallback_used{};
    std::optional<std::string> failure{};  // when ending is failed or broke_off: why
};

// How the walk left off, as its owner tells the results when it ends the run.
struct RunClose {
    bool stopped = false;                // a stop was asked for
    std::optional<std::string> fault{};  // an error inside the program ended the walk: what
};

// The results of one run, shared between the worker that fills them and the front end
// that shows them. One lock guards the three lists; the counters and flags are atomic.
//
// The broken and external lists hold every occurrence: each is a row of its own sheet and
// counts in the summary. The working internal list holds only the first occurrence of each
// address: its one reader, the report's all-links sheet, takes the first record of an address
// and nothing of the rest, and a site whose every page carries one large menu would otherwise
// keep a record per page and menu entry. For the same reason its records keep no link text.
class RunResults {
  public:
    // Appends the record to the one list its classification names and returns which; a
    // working internal record of an address that list already holds is only counted.
    ResultList append(const LinkRecord& record);
    // The same from texts kept elsewhere, as a walk has them: nothing is copied first.
    ResultList append_view(const RecordView& record);
    // What append does with a working internal record whose link was appended before: counts
    // it. For a walk that knows the link, to spare looking its text up.
    void count_internal_repeat();

    // A copy of `text` that stays in place until clear_lists(), shared with the records that
    // hold the same text: the walk keys its addresses by it instead of keeping its own copy.
    std::string_view keep_text(std::string_view text);

    // Empties the lists in place (broken, external, internal). Only while no worker runs.
    void clear_lists();

    // Why the start page could not be loaded: the run reached no site. Set by the walk, which
    // clears it when it begins.
    void set_start_failure(std::optional<std::string> why);
    std::optional<std::string> start_failure() const;

    // The walk began at `when`: forgets the facts and counters of an earlier run.
    void set_run_started(std::chrono::system_clock::time_point when);
    // The walk took its `number`th page.
    void set_pages_taken(int number) { _pages_taken = number; }
    int pages_taken() const { return _pages_taken; }
    // The check of one more distinct link has ended.
    void count_link_checked() { ++_links_checked; }
    std::size_t links_checked() const { return _links_checked; }
    // The walk is of `site` (the last one tried, after a fall-back to http).
    void set_run_site(std::string site);
    // A page taken could not be loaded.
    void count_page_not_loaded();
    // The run went on at the http address `address` after https could not connect.
    void set_http_fallback_used(std::string address);
    // The walk left pages unvisited because `max_pages` were taken.
    void set_page_limit_reached(int max_pages);
    // The run ended at `when`; how, `close` and the start failure tell.
    void set_run_ended(std::chrono::system_clock::time_point when, const RunClose& close);
    RunFacts run_facts() const;

    std::size_t broken_count() const;
    std::size_t external_count() const;
    // Working internal occurrences appended, repeats included; the list holds one per address.
    std::size_t internal_count() const;

    // Calls `read(broken, external, internal)` with views of the three lists, in place, and
    // holds the lock until it returns: the views must not outlive the call, and `read` must not
    // call back into this object.
    template <class Read>
    decltype(auto) read_lists(Read&& read) const {
        std::lock_guard guard(_lists_lock);
        const PooledList broken{&_texts, &all_broken, &_redirect_targets};
        const PooledList external{&_texts, &all_external, &_redirect_targets};
        const PooledList internal{&_texts, &all_internal, &_redirect_targets};
        return read(view(broken), view(external), view(internal));
    }

    // Copies taken under the lock, as LinkRecords, for checks that compare whole lists.
    std::vector<LinkRecord> broken() const;
    std::vector<LinkRecord> external() const;
    std::vector<LinkRecord> internal() const;

  private:
    std::atomic<int> _pages_taken{0};
    std::atomic<std::size_t> _links_checked{0};  // distinct links whose check has ended

    // A record as kept: its texts in the pool. A run holds over a hundred thousand of them,
    // where six strings each would take most of the memory.
    struct StoredRecord {
        TextPool::Id site;
        TextPool::Id page;
        TextPool::Id link;
        LinkKind kind;
        std::uint8_t redirects;
        bool redirected;  // the link's redirect target is in _redirect_targets
        TextPool::Id error;
        TextPool::Id text;
        std::optional<int> status;
    };

    // A record's field: the text's number, found by the last one of the same field (site
    // and page mostly repeat from one record to the next) or else by the pool.
    TextPool::Id intern(std::string_view text, TextPool::Id& last);
    std::vector<LinkRecord> copy(const std::vector<StoredRecord>& list) const;

    // One list and the pool its texts are in, as a list view reads it.
    struct PooledList {
        const TextPool* texts;
        const std::vector<StoredRecord>* records;
        const std::unordered_map<TextPool::Id, TextPool::Id>* redirect_targets;
    };
    static RecordView record_at(const void* list, std::size_t index);
    static RecordList view(const PooledList& list) {
        return {&list, list.records->size(), record_at};
    }

    mutable std::mutex _lists_lock;
    TextPool _texts;
    TextPool::Id _last_site = TextPool::EMPTY;
    TextPool::Id _last_page = TextPool::EMPTY;
    std::vector<StoredRecord> all_broken;
    std::vector<StoredRecord> all_external;
    std::vector<StoredRecord> all_internal;
    std::vector<bool> _internal_links;  // by text number: an address all_internal holds
    // Link -> where its check was redirected to, once per link: the few links that redirect
    // share it among all their records instead of each record holding its number.
    std::unordered_map<TextPool::Id, TextPool::Id> _redirect_targets;
    // Counted without the lock by count_internal_repeat, which a walk calls for most anchors.
    std::atomic<std::size_t> _internal_occurrences{0};
    std::optional<std::string> _start_failure;
    RunFacts _facts;
};

}  // namespace tarvilon
