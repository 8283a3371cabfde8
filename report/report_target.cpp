#include "report_target.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "atomic_file.h"
#include "file_failure.h"

namespace tarvilon {

std::optional<std::string> report_target_problem(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path target(std::u8string(path.begin(), path.end()));
    if (std::filesystem::is_directory(target, ignored)) return path + ": " + errno_text(EISDIR);
    // The writer is handed a temporary file only when one could be made beside the target; it
    // then gives up, and the file goes again.
    bool could_write = false;
    std::optional<std::string> problem = replace_file(path, [&](const std::string&) {
        could_write = true;
        return std::optional<std::string>("");
    });
    if (could_write) return std::nullopt;
    return problem;
}

}  // namespace tarvilon
