#pragma once

#include <optional>
#include <string>

namespace tarvilon {

// Why a report could not be written at `path` now, in the words a failed export uses (a folder
// named instead of a file, a missing folder, no permission, a read-only disk), or nothing when
// it could. Asked before a run, so that a long run is not lost to a path that was wrong from
// the start. Leaves nothing behind.
std::optional<std::string> report_target_problem(const std::string& path);

}  // namespace tarvilon
