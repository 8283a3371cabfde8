/*
 * Counts live workers in one atomic shared by the process; while any remain, end_process leaves
 * through _Exit, which runs no static destructors or atexit handlers.
 */
#include "process_end.h"

#include <atomic>
#include <cstdlib>

namespace tarvilon {

namespace {
std::atomic<int> workers{0};
}

void worker_started() { workers.fetch_add(1); }
void worker_finished() { workers.fetch_sub(1); }
int live_workers() { return workers.load(); }

int end_process(int code) {
    if (live_workers() > 0) std::_Exit(code);
    return code;
}

}  // namespace tarvilon
