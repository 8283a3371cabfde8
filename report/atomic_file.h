#pragma once

#include <functional>
#include <optional>
#include <string>

// Replacing a file so that a failed write leaves no trace.
namespace tarvilon {

// Writes a file to `temp_path`; returns an error message, or nothing on success.
using FileWriter = std::function<std::optional<std::string>(const std::string& temp_path)>;

// Has `write` fill a new temporary file in the folder of `target`, flushes it to disk and renames
// it over `target` only when it is complete. On any failure the temporary file is removed, an
// earlier file at `target` stays as it was, and a message naming the cause comes back. The new
// file keeps the earlier file's permissions (and its owner, where the process may set it); a
// symbolic link at `target` is followed, also when nothing is yet where it points.
std::optional<std::string> replace_file(const std::string& target, const FileWriter& write);

// Removes the temporary file that replace_file is filling, if it is filling one. For a process
// that ends at once, without returning from replace_file: safe in a signal handler on POSIX
// systems, and from another thread.
void remove_unfinished_file() noexcept;

}  // namespace tarvilon
