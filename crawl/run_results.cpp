/*
 * Sorts link records into broken, external and internal lists and hands out their sizes and
 * copies. Each method takes the same mutex, so a reader can call in while a worker is appending.
 */
#include "run_results.h"

namespace tarvilon {

ResultList RunResults::append(LinkRecord record) {
    // Broken is tested first, so a broken external link goes to the broken list only. The choice
    // must come before the record is moved from.
    ResultList which = record.is_broken()     ? ResultList::broken
                       : record.is_external() ? ResultList::external
                                              : ResultList::internal;
    std::lock_guard guard(_lists_lock);
    switch (which) {
        case ResultList::broken:
            all_broken.push_back(std::move(record));
            break;
        case ResultList::external:
            all_external.push_back(std::move(record));
            break;
        case ResultList::internal:
            all_internal.push_back(std::move(record));
            break;
    }
    return which;
}

void RunResults::clear_lists() {
    std::lock_guard guard(_lists_lock);
    all_broken.clear();
    all_external.clear();
    all_internal.clear();
}

// Each count takes the lock separately, so counts read one after another may reflect different
// moments.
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
    return all_internal.size();
}

// The returned copy is made before the guard is released, so later appends do not affect it.
std::vector<LinkRecord> RunResults::broken() const {
    std::lock_guard guard(_lists_lock);
    return all_broken;
}

std::vector<LinkRecord> RunResults::external() const {
    std::lock_guard guard(_lists_lock);
    return all_external;
}

std::vector<LinkRecord> RunResults::internal() const {
    std::lock_guard guard(_lists_lock);
    return all_internal;
}

}  // namespace tarvilon
