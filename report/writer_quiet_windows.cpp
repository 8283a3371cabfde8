// The standard error stream muted on Windows: its C runtime descriptor points at NUL. A
// window program may have no stream at all; then there is nothing to mute.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "writer_quiet.h"

namespace tarvilon {

WriterQuiet::WriterQuiet() {
    const int stream = _fileno(stderr);
    if (stream < 0) return;
    std::fflush(stderr);
    const int nowhere = _open("NUL", _O_WRONLY);
    if (nowhere < 0) return;
    _saved = _dup(stream);
    if (_saved >= 0 && _dup2(nowhere, stream) != 0) {
        _close(_saved);
        _saved = -1;
    }
    _close(nowhere);
}

WriterQuiet::~WriterQuiet() {
    if (_saved < 0) return;
    std::fflush(stderr);
    _dup2(_saved, _fileno(stderr));
    _close(_saved);
}

}  // namespace tarvilon
