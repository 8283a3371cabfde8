// The standard error stream muted on POSIX systems: its descriptor points at /dev/null.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "writer_quiet.h"

namespace tarvilon {

WriterQuiet::WriterQuiet() {
    std::fflush(stderr);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;
    _saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (_saved >= 0 && dup2(nowhere, STDERR_FILENO) < 0) {
        close(_saved);
        _saved = -1;
    }
    close(nowhere);
}

WriterQuiet::~WriterQuiet() {
    if (_saved < 0) return;
    std::fflush(stderr);
    dup2(_saved, STDERR_FILENO);
    close(_saved);
}

}  // namespace tarvilon
