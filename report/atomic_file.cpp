#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvilon {

namespace {

// Tries at a fresh temporary name before giving up on a crowded folder.
constexpr int TEMP_NAME_ATTEMPTS = 100;

std::string system_message(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// A symbolic link at the target is followed, so the report lands where the link points.
std::string resolved_target(const std::string& target) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    char buffer[PATH_MAX];
    if (realpath(target.c_str(), buffer) == nullptr) return target;
    return buffer;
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

// Creates an empty, unique file beside `target` with the usual permissions (0666 less umask).
// Returns its path, or sets `error`.
std::optional<std::string> create_temp_beside(const std::string& target, int& error) {
    static std::atomic<unsigned> counter{0};
    const std::string stem =
        folder_of(target) + "/." + name_of(target) + "." + std::to_string(getpid()) + ".";
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        std::string path = stem + std::to_string(counter.fetch_add(1)) + ".tmp";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

// Pushes the file's or folder's data to the disk; returns errno, or 0.
int sync_path(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return result;
}

}  // namespace

std::optional<std::string> replace_file(const std::string& target, const FileWriter& write) {
    if (target.empty() || target.back() == '/') return system_message(target, EISDIR);
    const std::string final_path = resolved_target(target);

    int error = 0;
    const std::optional<std::string> temp = create_temp_beside(final_path, error);
    if (!temp) return system_message(target, error);

    std::optional<std::string> failure = write(*temp);
    if (!failure) {
        if (const int sync_error = sync_path(*temp, O_RDONLY)) {
            failure = system_message(target, sync_error);
        } else if (std::rename(temp->c_str(), final_path.c_str()) != 0) {
            failure = system_message(target, errno);
        }
    }
    if (failure) {
        unlink(temp->c_str());
        return failure;
    }
    // The rename itself is durable once the folder is synced; a failure here loses nothing.
    sync_path(folder_of(final_path), O_RDONLY | O_DIRECTORY);
    return std::nullopt;
}

}  // namespace tarvilon
