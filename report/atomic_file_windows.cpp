// The report file's replacement on Windows. Paths are UTF-8 inside the program and wide at
// the system's edge.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "atomic_file.h"
#include "base/wide_text.h"
#include "file_failure.h"
#include "temp_names.h"

namespace tarvilon {

namespace {

// Tries at a fresh temporary name before giving up on a crowded folder.
constexpr int TEMP_NAME_ATTEMPTS = 100;

std::string system_message(const std::string& path, DWORD error) {
    return path + ": " + system_error_text(error);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates an empty, unique file beside `target`. Returns its path, or sets `error`.
std::optional<std::string> create_temp_beside(const std::string& target, DWORD& error) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folder_of(target) + "\\";
    const std::string name = name_of(target);
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        std::string path = folder + temp_name(name, GetCurrentProcessId(), counter.fetch_add(1));
        const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return path;
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return std::nullopt;
    }
    error = ERROR_FILE_EXISTS;
    return std::nullopt;
}

// Removes the temporary files in `folder` that a run ended before it could remove them (killed,
// or the power cut) left there: those of a process that is gone. A file of a process still
// there (also one this user may not open) or of this process is kept.
void remove_orphaned_temps(const std::string& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(wide(folder + "\\.*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string name = utf8(found.cFileName);
        const std::optional<unsigned long> process = temp_name_process(name);
        if (!process || *process == GetCurrentProcessId()) continue;
        if (const HANDLE other = OpenProcess(SYNCHRONIZE, FALSE, DWORD(*process))) {
            CloseHandle(other);
            continue;
        }
        // No such process; access refused means there is one.
        if (GetLastError() != ERROR_INVALID_PARAMETER) continue;
        DeleteFileW(wide(folder + "\\" + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Pushes the written file to the disk; returns the error, or 0.
DWORD flush_to_disk(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    const DWORD result = FlushFileBuffers(file) ? 0 : GetLastError();
    CloseHandle(file);
    return result;
}

// Puts `temp` in the place of `target`. An earlier file is replaced by ReplaceFileW, which keeps
// its security settings and attributes; a new one is moved there.
DWORD move_over(const std::wstring& temp, const std::wstring& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool replaces =
        attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (replaces && ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return 0;
    // No earlier file, or one that ReplaceFileW could not take over (another volume's link).
    if (MoveFileExW(temp.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return GetLastError();
}

}  // namespace

namespace {

// The temporary file being filled, for remove_unfinished_file, which runs on the thread the
// system starts for a console event.
std::mutex unfinished_lock;
std::wstring unfinished_path;

void note_unfinished(const std::wstring& path) {
    std::lock_guard guard(unfinished_lock);
    unfinished_path = path;
}

}  // namespace

std::optional<std::string> replace_file(const std::string& target, const FileWriter& write) {
    if (target.empty() || is_separator(target.back()))
        return system_message(target, ERROR_DIRECTORY);
    remove_orphaned_temps(folder_of(target));
    DWORD error = 0;
    const std::optional<std::string> temp = create_temp_beside(target, error);
    if (!temp) return system_message(target, error);
    const std::wstring wide_temp = wide(*temp);

    note_unfinished(wide_temp);
    std::optional<std::string> failure = write(*temp);
    if (!failure) {
        if (const DWORD flush_error = flush_to_disk(wide_temp)) {
            failure = system_message(target, flush_error);
        } else if (const DWORD move_error = move_over(wide_temp, wide(target))) {
            failure = system_message(target, move_error);
        }
    }
    if (failure) DeleteFileW(wide_temp.c_str());
    note_unfinished({});
    if (failure) return failure;
    return std::nullopt;
}

void remove_unfinished_file() noexcept {
    std::lock_guard guard(unfinished_lock);
    if (!unfinished_path.empty()) DeleteFileW(unfinished_path.c_str());
}

}  // namespace tarvilon
