#pragma once

#include <string>
#include <string_view>

// Why a file could not be written, told in Russian for the causes users meet most, with the
// system's own words after it.
namespace tarvilon {

enum class FileFailure {
    other,  // told in the system's words alone
    read_only,
    no_permission,
    disk_full,
    name_too_long,
    folder_missing,
    not_a_folder,
    in_use,
    is_folder,  // the path names a folder
    too_large,  // past the largest file the system or the process may write
};

// The Russian reason; for `other`, that the write failed.
std::string_view failure_reason(FileFailure failure);

// "<reason> (<system's words>)", or the reason alone without words.
std::string explained(FileFailure failure, std::string_view system_words);

// An errno value of the C runtime, which libxlsxwriter leaves on every platform.
FileFailure failure_of_errno(int error);
std::string errno_text(int error);

// The platform's own error code: errno on POSIX systems, GetLastError() on Windows.
std::string system_error_text(unsigned long error);

}  // namespace tarvilon
