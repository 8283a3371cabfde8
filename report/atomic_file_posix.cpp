// The report file's replacement on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "file_failure.h"
#include "temp_names.h"

namespace tarvilon {

namespace {

// Tries at a fresh temporary name before giving up on a crowded folder.
constexpr int TEMP_NAME_ATTEMPTS = 100;

// The temporary file being filled, for remove_unfinished_file: a plain buffer and a lock-free
// flag, which a signal handler may read. The flag is set once the path is in place and cleared
// once the file is renamed or removed.
char unfinished_path[PATH_MAX];
std::atomic<bool> unfinished{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Notes `path` as the file to remove when the process ends at once; a path too long for the
// buffer is not noted.
void note_unfinished(const std::string& path) {
    if (path.size() >= sizeof unfinished_path) return;
    std::memcpy(unfinished_path, path.c_str(), path.size() + 1);
    unfinished.store(true);
}

std::string system_message(const std::string& path, int error) {
    return path + ": " + system_error_text(static_cast<unsigned long>(error));
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Links followed before a chain counts as a loop, as the kernel counts them.
constexpr int MAX_LINK_HOPS = 40;

// A symbolic link at the target is followed, so the report lands where the link points, even
// when nothing is there yet. A loop leaves the target itself.
std::string resolved_target(const std::string& target) {
    std::string path = target;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char buffer[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
        if (length <= 0 || length == static_cast<ssize_t>(sizeof buffer)) return target;
        const std::string link(buffer, static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : folder_of(path) + "/" + link;
    }
    return target;
}

// Creates an empty, unique file beside `target` with permissions `mode` less umask. Returns its
// path, or sets `error`.
std::optional<std::string> create_temp_beside(const std::string& target, mode_t mode, int& error) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folder_of(target) + "/";
    const std::string name = name_of(target);
    const auto process = static_cast<unsigned long>(getpid());
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        std::string path = folder + temp_name(name, process, counter.fetch_add(1));
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno != EEXIST) {
            error = errno;
            return std::nullopt;
        }
    }
    error = EEXIST;
    return std::nullopt;
}

// Removes the temporary files in `folder` that a run ended before it could remove them (killed,
// or the power cut) left there: those of a process that is gone. A file of a process still
// there, of another user or of this process is kept.
void remove_orphaned_temps(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const auto own = static_cast<unsigned long>(getpid());
    while (const dirent* entry = readdir(dir)) {
        const std::optional<unsigned long> process = temp_name_process(entry->d_name);
        if (!process || *process == own || *process == 0 || *process > INT_MAX) continue;
        if (kill(static_cast<pid_t>(*process), 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
            unlink(path.c_str());
    }
    closedir(dir);
}

// Pushes the file's or folder's data to the disk; returns errno, or 0.
int sync_path(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return result;
}

// Gives the written temporary file the owner and permissions of the `earlier` file it replaces,
// if any, and pushes it to the disk; returns errno, or 0. Only root may hand a file to another
// user, so a failing change of owner is no failure.
int finish_temp(const std::string& temp, const struct stat* earlier) {
    const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int result = 0;
    if (earlier) {
        // Before the mode: a change of owner may clear the set-user and set-group bits.
        if (fchown(fd, earlier->st_uid, earlier->st_gid) != 0) {
            // The file keeps its creator as owner.
        }
        if (fchmod(fd, earlier->st_mode & 07777) != 0) result = errno;
    }
    if (result == 0 && fsync(fd) != 0) result = errno;
    close(fd);
    return result;
}

}  // namespace

std::optional<std::string> replace_file(const std::string& target, const FileWriter& write) {
    if (target.empty() || target.back() == '/') return system_message(target, EISDIR);
    const std::string final_path = resolved_target(target);

    // A file being replaced lends its permissions to the new one; until then the new one is
    // private, so a private report is never readable by others while it is written.
    struct stat earlier {};
    const bool replaces = stat(final_path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode);

    remove_orphaned_temps(folder_of(final_path));
    int error = 0;
    const std::optional<std::string> temp =
        create_temp_beside(final_path, replaces ? 0600 : 0666, error);
    if (!temp) return system_message(target, error);

    note_unfinished(*temp);
    std::optional<std::string> failure = write(*temp);
    if (!failure) {
        if (const int finish_error = finish_temp(*temp, replaces ? &earlier : nullptr)) {
            failure = system_message(target, finish_error);
        } else if (std::rename(temp->c_str(), final_path.c_str()) != 0) {
            failure = system_message(target, errno);
        }
    }
    if (failure) unlink(temp->c_str());
    // Only now: a removal that comes between the rename and here finds nothing at the path.
    unfinished.store(false);
    if (failure) return failure;
    // The rename itself is durable once the folder is synced; a failure here loses nothing.
    sync_path(folder_of(final_path), O_RDONLY | O_DIRECTORY);
    return std::nullopt;
}

void remove_unfinished_file() noexcept {
    if (unfinished.load()) unlink(unfinished_path);
}

}  // namespace tarvilon
