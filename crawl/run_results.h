#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "link_record.h"
#include "text_pool.h"

namespace tarvilon {

enum class ResultList { broken, external, internal };

// The results of one run, shared between the worker that fills them and the front end
// that shows them. One lock guards the three lists; the counters and flags are atomic.
class RunResults {
  public:
    // Appends the record to the one list its classification names and returns which.
    ResultList append(const LinkRecord& record);

    // Empties the lists in place (broken, external, internal). Only while no worker runs.
    void clear_lists();

    std::size_t broken_count() const;
    std::size_t external_count() const;
    std::size_t internal_count() const;

    // Copies taken under the lock, as LinkRecords.
    std::vector<LinkRecord> broken() const;
    std::vector<LinkRecord> external() const;
    std::vector<LinkRecord> internal() const;

    std::atomic<int> _pages_count{0};
    std::atomic<bool> _stop_flag{false};
    std::atomic<bool> _data_ready{false};

  private:
    // A record as kept: its texts in the pool. A run holds over a hundred thousand of them,
    // where six strings each would take most of the memory.
    struct StoredRecord {
        TextPool::Id site;
        TextPool::Id page;
        TextPool::Id link;
        TextPool::Id type;
        TextPool::Id error;
        std::optional<int> status;
    };

    // A record's field: the text's number, found by the last one of the same field (site,
    // page and type mostly repeat from one record to the next) or else by the pool.
    TextPool::Id intern(std::string_view text, TextPool::Id& last);
    std::vector<LinkRecord> copy(const std::vector<StoredRecord>& list) const;

    mutable std::mutex _lists_lock;
    TextPool _texts;
    TextPool::Id _last_site = TextPool::EMPTY;
    TextPool::Id _last_page = TextPool::EMPTY;
    TextPool::Id _last_type = TextPool::EMPTY;
    std::vector<StoredRecord> all_broken;
    std::vector<StoredRecord> all_external;
    std::vector<StoredRecord> all_internal;
};

}  // namespace tarvilon
