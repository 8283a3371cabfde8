#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "link_record.h"

namespace tarvilon {

enum class ResultList { broken, external, internal };

// The results of one run, shared between the worker that fills them and the front end
// that shows them. One lock guards the three lists; the counters and flags are atomic.
class RunResults {
  public:
    // Appends the record to the one list its classification names and returns which.
    ResultList append(LinkRecord record);

    // Empties the lists in place (broken, external, internal). Only while no worker runs.
    void clear_lists();

    std::size_t broken_count() const;
    std::size_t external_count() const;
    std::size_t internal_count() const;

    // Copies taken under the lock.
    std::vector<LinkRecord> broken() const;
    std::vector<LinkRecord> external() const;
    std::vector<LinkRecord> internal() const;

    std::atomic<int> _pages_count{0};
    std::atomic<bool> _stop_flag{false};
    std::atomic<bool> _data_ready{false};

  private:
    mutable std::mutex _lists_lock;
    std::vector<LinkRecord> all_broken;
    std::vector<LinkRecord> all_external;
    std::vector<LinkRecord> all_internal;
};

}  // namespace tarvilon
