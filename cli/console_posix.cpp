// The headless command's terminal on POSIX systems.
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "console.h"

namespace tarvilon {

namespace {

void (*stop_callback)() = nullptr;
void (*end_callback)() = nullptr;
int end_code = 0;
// SIGINT and SIGTERM share this count, so one of each also makes two.
std::atomic<int> interrupts{0};  // lock-free, so safe in a signal handler

extern "C" void on_signal(int) {
    if (++interrupts > 1) {
        end_callback();
        // Unlike exit, _exit runs no destructors or atexit handlers and flushes no stdio buffers,
        // none of which is allowed in a signal handler.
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

void write_text(std::FILE* out, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

void on_interrupt(void (*on_stop)(), void (*on_end)(), int exit_code) {
    // The callbacks and the code are stored before the handlers are installed, as a signal may
    // arrive straight after and on_signal calls them without a null check.
    stop_callback = on_stop;
    end_callback = on_end;
    end_code = exit_code;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
}

}  // namespace tarvilon
