// The headless command's terminal on POSIX systems.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "console.h"
#include "console_stream.h"

namespace tarvilon {

namespace {

void (*stop_callback)() = nullptr;
void (*end_callback)() = nullptr;
int end_code = 0;
// SIGINT and SIGTERM share this count, so one of each also makes two.
std::atomic<int> interrupts{0};  // lock-free, so safe in a signal handler

extern "C" void on_signal(int number) {
    // A terminal that goes away may hang up more than once (the kernel, then the shell): each
    // is the stop button, never the second request that ends at once.
    if (number != SIGHUP && ++interrupts > 1) {
        end_callback();
        _exit(end_code);
    }
    stop_callback();
}

}  // namespace

ConsoleFacts console_facts() { return {}; }

void wait_for_enter() {
    // c is an int so that EOF stays distinct from every byte value.
    for (int c = std::getchar(); c != EOF && c != '\n';) c = std::getchar();
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool colour_terminal(std::FILE* out) { return isatty(fileno(out)) != 0; }

bool is_terminal(std::FILE* out) { return isatty(fileno(out)) != 0; }

// A closed pipe fails with EPIPE, a closed terminal with EIO.
void write_text(std::FILE* out, std::string_view text, Flush flush) {
    write_bytes(out, text, flush);
}

void on_interrupt(void (*on_stop)(), void (*on_end)(), int exit_code) {
    stop_callback = on_stop;
    end_callback = on_end;
    end_code = exit_code;
    on_lost_reader(on_stop);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // Under nohup a hang-up is ignored on purpose, and stays so.
    struct sigaction hang_up {};
    if (sigaction(SIGHUP, nullptr, &hang_up) == 0 && hang_up.sa_handler != SIG_IGN)
        std::signal(SIGHUP, on_signal);
    // A write to a closed pipe fails instead of ending the process: see write_text.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tarvilon
