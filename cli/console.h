#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The headless command's edge with its terminal: arguments, printing, Ctrl+C. One file per
// platform implements it (console_posix.cpp, console_windows.cpp).
namespace tarvilon {

// Who else shares the console this process writes to.
struct ConsoleFacts {
    unsigned attached_processes = 0;  // processes on this process's console, itself included
    bool input_is_console = false;    // standard input reads that console
    bool output_is_console = false;   // standard output writes to it
};

// As the system tells it now; on POSIX a terminal is always a shell's, so none.
ConsoleFacts console_facts();

// Reads standard input up to the end of a line (Enter) or of the input.
void wait_for_enter();

// The command's arguments as UTF-8, the program name left out.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Whether `out` (stdout or stderr) is a terminal that shows colour sequences. On Windows this
// turns the console's virtual-terminal processing on, and says whether that worked.
bool colour_terminal(std::FILE* out);

// Whether `out` (stdout or stderr) is a terminal or a console window, which a person reads as
// it is written, rather than a pipe or a file.
bool is_terminal(std::FILE* out);

// When written text reaches a pipe or a file: at once, or at the next flush_text (or when the
// buffer fills). A terminal gets it at once either way.
enum class Flush { now, later };

// Writes UTF-8 `text` to `out`: so that a terminal shows it right, and as the same bytes to a
// pipe or a file. Once a write fails (the pipe's reader or the terminal is gone) nothing more is
// written to `out`, and the run is stopped as by the first Ctrl+C (`on_stop` of on_interrupt).
void write_text(std::FILE* out, std::string_view text, Flush flush = Flush::now);

// Sends what write_text left buffered in `out`; a failure counts as one of write_text's.
void flush_text(std::FILE* out);

// The first Ctrl+C (or a termination request where the platform has one) calls `on_stop`; a
// second one, Ctrl+Break or closing the console ends the process at once with `exit_code`,
// after `on_end`, which must be safe in a signal handler. On POSIX systems a hang-up (the
// terminal closed) always calls `on_stop` only, and a closed pipe no longer ends the process.
void on_interrupt(void (*on_stop)(), void (*on_end)(), int exit_code);

}  // namespace tarvilon
