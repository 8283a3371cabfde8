/*
 * Lets a vector of whole records be read as a RecordList: it passes the vector's address untyped,
 * and record_at casts it back to build views.
 */
#include "results/record_list.h"

namespace tarvilon {

namespace {

RecordView record_at(const void* list, std::size_t index) {
    const LinkRecord& r = (*static_cast<const std::vector<LinkRecord>*>(list))[index];
    return {r.site,  r.page, r.link,          r.kind,     r.status,
            r.error, r.text, r.redirected_to, r.redirects};
}

}  // namespace

RecordList::RecordList(const std::vector<LinkRecord>& records)
    : RecordList(&records, records.size(), record_at) {}

}  // namespace tarvilon
