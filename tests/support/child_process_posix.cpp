/*
 * Runs a program with its standard output and error on two pipes and gathers both in one poll
 * loop, so that neither pipe can fill up and block the child. The loop goes on until both pipes
 * are closed or the time limit kills the child, and on the way it sends the requested signals.
 * Only then is the child reaped, which gives its status, memory and processor time.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "child_process.h"

// POSIX leaves this declaration to the program.
extern char** environ;

namespace tarvilon::testing {

namespace {
constexpr int INTERRUPT_TEST_MS = 10;  // how often interrupt_when is asked
}  // namespace

// A final newline adds no empty last line, but empty lines in between are kept: "a\n\nb\n" gives
// three.
std::vector<std::string> ChildRun::out_lines() const {
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// argv must not be empty, and argv[0] must be a path, since posix_spawn does not search PATH. If a
// pipe or the spawn fails, started stays false and the rest keeps its defaults.
ChildRun run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
    using Clock = std::chrono::steady_clock;
    ChildRun run;
    int out[2];
    int err[2];
    if (::pipe(out) != 0) return run;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    // The child carries these out in the order they are added, so the copies onto standard output
    // and error must come before the closing of the originals.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output pipe exists all the same, but nobody in the child holds it, so its end is read at
    // once and out stays empty.
    if (options.quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // A write end left open in the child would delay the end of the output, and a read end left
    // open would keep the child from noticing that its reader has gone.
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);

    // posix_spawn takes arrays of char* closed by a null pointer. These copies own the characters
    // and must live until the call is over.
    std::vector<std::string> environment = options.extra_environment;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (std::string& extra : environment) env.push_back(extra.data());
    env.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (std::string& a : arguments) args.push_back(a.data());
    args.push_back(nullptr);

    // As a shell starts a program: a hang-up and a closed pipe end it, whatever this process
    // ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag the signal set above is ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    const auto started = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), env.data());
    // Once spawned, this process has to give up its own write ends too, or the reads below would
    // never meet the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    run.started = true;
    run.pid = pid;

    const auto deadline = Clock::now() + std::chrono::milliseconds(options.limit_ms);
    bool interrupted = false;
    auto next_interrupt = Clock::time_point::max();  // the signal's next repeat
    bool killed = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_pipes = 2;
    while (open_pipes > 0) {
        // For poll, -1 means to wait without a limit; each rule below can only shorten it.
        int wait_ms = -1;
        if (options.limit_ms > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                ::kill(pid, SIGKILL);
                killed = true;
                break;
            }
            wait_ms = static_cast<int>(left.count());
        }
        if (options.interrupt_when && !interrupted)
            wait_ms = wait_ms < 0 ? INTERRUPT_TEST_MS : std::min(wait_ms, INTERRUPT_TEST_MS);
        if (interrupted && options.interrupt_again_ms > 0) {
            if (Clock::now() >= next_interrupt) {
                ::kill(pid, options.interrupt_signal);
                // Counted from the planned moment, not from now, so that late wake-ups do not add
                // up.
                next_interrupt += std::chrono::milliseconds(options.interrupt_again_ms);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_interrupt -
                                                                                    Clock::now());
            // The cast drops the fraction, so one is added: 4.6 ms left becomes 4, and the wait 5.
            // Otherwise poll would wake too early and spin.
            const int again_ms = static_cast<int>(std::max<long long>(left.count(), 0) + 1);
            wait_ms = wait_ms < 0 ? again_ms : std::min(wait_ms, again_ms);
        }
        // A signal to this process can interrupt poll; the next round works out the waiting times
        // afresh.
        if (::poll(fds, 2, wait_ms) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // poll skips negative descriptors, which is how a closed pipe is marked. A hang-up is
            // read as well, as data may still be waiting before the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
        }
        // All output so far is searched, not just the last piece, since the text may be split
        // between two reads.
        if (fds[0].fd >= 0 && !options.close_out_after.empty() &&
            run.out.find(options.close_out_after) != std::string::npos) {
            ::close(fds[0].fd);
            fds[0].fd = -1;
            --open_pipes;
        }
        const bool shown = !options.interrupt_after.empty() &&
                           run.out.find(options.interrupt_after) != std::string::npos;
        if (!interrupted && (shown || (options.interrupt_when && options.interrupt_when()))) {
            ::kill(pid, options.interrupt_signal);
            interrupted = true;
            next_interrupt = Clock::now() + std::chrono::milliseconds(options.interrupt_again_ms);
        }
    }
    // Something is still open here only after the kill at the limit.
    for (pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);

    // wait4 gives the usage of this one child, where getrusage would add up all the children.
    rusage usage{};
    ::wait4(pid, &run.status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    run.max_rss_kib = usage.ru_maxrss;
    const auto seconds = [](timeval t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.finished = !killed;
    // As a shell reports it: a child ended by SIGINT, signal 2, gives 130, and one killed by
    // SIGKILL gives 137.
    run.exit_code = WIFEXITED(run.status)     ? WEXITSTATUS(run.status)
                    : WIFSIGNALED(run.status) ? 128 + WTERMSIG(run.status)
                                              : -1;
    return run;
}

}  // namespace tarvilon::testing
