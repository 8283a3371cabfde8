#pragma once

#include <ostream>
#include <string>

#include "results/link_record.h"

namespace tarvilon {

// How GoogleTest shows a record in a failed comparison: one line, every field.
inline void PrintTo(const LinkRecord& record, std::ostream* out) {
    *out << "{" << record.page << " -> " << record.link << " " << record.type << " "
         << (record.status ? std::to_string(*record.status) : "-") << " '" << record.error << "'}";
}

}  // namespace tarvilon
