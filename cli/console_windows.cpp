// The headless command's terminal on Windows: UTF-16 at the console, UTF-8 everywhere else.
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>

#include "base/wide_text.h"
#include "console.h"
#include "console_stream.h"

namespace tarvilon {

namespace {

void (*stop_callback)() = nullptr;
void (*end_callback)() = nullptr;
int end_code = 0;
std::atomic<int> interrupts{0};

HANDLE handle_of(std::FILE* out) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out))); }

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI on_control(DWORD event) {
    if (event == CTRL_C_EVENT && ++interrupts == 1) {
        stop_callback();
        return TRUE;
    }
    // A second Ctrl+C, Ctrl+Break, the console closing, logoff or shutdown: end now, without
    // waiting for the worker or the libraries' clean-up.
    end_callback();
    TerminateProcess(GetCurrentProcess(), UINT(end_code));
    return TRUE;
}

}  // namespace

ConsoleFacts console_facts() {
    DWORD ids[2];
    DWORD mode = 0;
    ConsoleFacts facts;
    // The count alone: more than fit in `ids` is still counted.
    facts.attached_processes = GetConsoleProcessList(ids, 2);
    facts.input_is_console = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    facts.output_is_console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    return facts;
}

void wait_for_enter() {
    // The console hands over a line only once Enter ends it.
    wchar_t line[256];
    DWORD read = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadConsoleW(input, line, 256, &read, nullptr) && read > 0) {
        if (line[read - 1] == L'\n' || line[read - 1] == L'\r') return;
    }
}

std::vector<std::string> utf8_arguments(int, char**) {
    // From the wide command line, so no argument passes through a narrow code page.
    int count = 0;
    wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide_args && i < count; ++i) args.push_back(utf8(wide_args[i]));
    LocalFree(wide_args);
    return args;
}

bool colour_terminal(std::FILE* out) {
    const HANDLE handle = handle_of(out);
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool is_terminal(std::FILE* out) {
    DWORD mode = 0;
    return GetConsoleMode(handle_of(out), &mode) != 0;
}

void write_text(std::FILE* out, std::string_view text, Flush flush) {
    const HANDLE handle = handle_of(out);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        // A console shows UTF-16; narrow writes would go through its code page.
        std::fflush(out);
        const std::wstring line = wide(text);
        DWORD written = 0;
        WriteConsoleW(handle, line.data(), DWORD(line.size()), &written, nullptr);
        return;
    }
    // A pipe or a file gets the bytes as they are, line ends included, as on every platform.
    static const bool binary =
        (_setmode(_fileno(stdout), _O_BINARY), _setmode(_fileno(stderr), _O_BINARY), true);
    (void)binary;
    write_bytes(out, text, flush);
}

void on_interrupt(void (*on_stop)(), void (*on_end)(), int exit_code) {
    stop_callback = on_stop;
    end_callback = on_end;
    end_code = exit_code;
    on_lost_reader(on_stop);
    // Started in a process group of its own, a program ignores Ctrl+C until it asks for it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(on_control, TRUE);
}

}  // namespace tarvilon
