#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace tarvilon::testing {

struct ChildOptions {
    std::vector<std::string> extra_environment{};  // "NAME=value", added to this process's own
    int limit_ms = 0;                              // killed after this long; 0 waits for ever
    bool quiet = false;                            // standard output is dropped, not kept
    std::string interrupt_after{};                 // a signal once standard output shows this,
    std::function<bool()> interrupt_when{};        // or once this turns true (tested often)
    int interrupt_signal = SIGINT;                 // that signal
    int interrupt_again_ms = 0;     // when above 0, sent again this often until the child ends
                                    // (POSIX; a pending signal is not sent twice at once)
    std::string close_out_after{};  // the reading end of standard output is closed once it
                                    // shows this, as `head` closes it (POSIX)
};

struct ChildRun {
    bool started = false;
    int pid = 0;
    bool finished = false;  // ended by itself, not killed at the limit
    int status = 0;         // as waitpid gives it; the exit code on Windows
    int exit_code = -1;     // the exit code, or 128 + the signal that ended it
    std::string out;
    std::string err;
    double seconds = 0;      // wall clock from start to end
    long max_rss_kib = 0;    // the child's peak resident memory
    double cpu_seconds = 0;  // the child's user and system time
    std::vector<std::string> out_lines() const;
};

// Runs argv[0] with its arguments and collects its output. Spawned rather than forked: a fork
// of a multi-threaded process is not allowed under ThreadSanitizer.
ChildRun run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace tarvilon::testing
