#pragma once

#include <ostream>
#include <string>

#include "results/link_record.h"
#include "results/run_texts.h"

namespace tarvilon {

// How GoogleTest shows a record in a failed comparison: one line, every field.
inline void PrintTo(const LinkRecord& record, std::ostream* out) {
    *out << "{" << record.page << " -> " << record.link << " " << kind_text(record.kind) << " "
         << (record.status ? std::to_string(*record.status) : "-") << " '" << record.error << "'";
    if (!record.text.empty()) *out << " text '" << record.text << "'";
    if (!record.redirected_to.empty() || record.redirects != 0)
        *out << " -> " << record.redirected_to << " (" << int{record.redirects} << ")";
    *out << "}";
}

}  // namespace tarvilon
