// The child-process runner on Windows: CreateProcessW with pipes, Ctrl+C as a console event.
#include <windows.h>

#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/wide_text.h"
#include "child_process.h"

namespace tarvilon::testing {

namespace {

// One argument quoted the way CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& argument) {
    // An empty argument needs the quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    // Each pass takes a run of backslashes and the character after it. Backslashes are special
    // only in front of a double quote, so elsewhere they are copied as they are.
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') ++i, ++backslashes;
        if (i == argument.size()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            // The extra backslash escapes the quote itself: one backslash before a quote becomes
            // three.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out += argument[i];
    }
    return out + L"\"";
}

// This process's environment with `extra` ("NAME=value") added, as a block for CreateProcessW.
std::wstring environment_block(const std::vector<std::string>& extra) {
    std::wstring block;
    wchar_t* own = GetEnvironmentStringsW();
    // Each entry ends with a zero and an empty entry ends the block, which is why the loop stops
    // at an empty string and one more zero is added at the end.
    for (const wchar_t* entry = own; entry && *entry; entry += wcslen(entry) + 1)
        block.append(entry).push_back(L'\0');
    FreeEnvironmentStringsW(own);
    for (const std::string& e : extra) block.append(wide(e)).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Reads a pipe to its end on a thread of its own.
std::thread drain(HANDLE pipe, std::string& into, std::mutex& lock) {
    // The thread holds references to `into` and `lock`, so both must outlive it; run_child joins
    // it before returning. The thread also closes the pipe handle.
    return std::thread([pipe, &into, &lock] {
        char buffer[4096];
        DWORD n = 0;
        // ReadFile fails once the last write end is closed, and that ends the loop.
        while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            std::lock_guard guard(lock);
            into.append(buffer, n);
        }
        CloseHandle(pipe);
    });
}

// Ctrl+C reaches the processes of a console: this one joins the child's for the moment, and
// ignores the event itself.
void send_ctrl_c(DWORD process_id) {
    // A process can be attached to only one console, so the present one is let go first.
    FreeConsole();
    if (AttachConsole(process_id)) {
        // Group 0 below means every process on the console, this one included, so the event must
        // be ignored before it is raised.
        SetConsoleCtrlHandler(nullptr, TRUE);
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        // The event is delivered asynchronously; the pause gives it time to arrive while it is
        // still ignored.
        Sleep(100);
        FreeConsole();
        SetConsoleCtrlHandler(nullptr, FALSE);
    }
}

}  // namespace

std::vector<std::string> ChildRun::out_lines() const {
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) {
        // Text-mode output ends its lines with "\r\n" here, and getline takes off only the "\n".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

ChildRun run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
    using Clock = std::chrono::steady_clock;
    ChildRun run;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return run;
    if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
        CloseHandle(out_read);
        CloseHandle(out_write);
        return run;
    }
    // Both ends were created inheritable; the read ends are meant for this process alone.
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_out = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);

    std::wstring command;
    // CreateProcessW takes a single command line, and as no application name is passed, its first
    // argument names the program.
    for (const std::string& a : argv) command += (command.empty() ? L"" : L" ") + quoted(wide(a));
    std::wstring environment = environment_block(options.extra_environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = options.quiet ? null_out : out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process{};
    const auto started = Clock::now();
    // A group of its own, so that a Ctrl+C event reaches the child alone.
    const BOOL created = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP,
                                        environment.data(), nullptr, &startup, &process);
    // The write ends are closed here whether or not the start succeeded: while this process held
    // them, the drain threads would never see the end of the pipes.
    CloseHandle(out_write);
    CloseHandle(err_write);
    CloseHandle(null_out);
    if (!created) {
        CloseHandle(out_read);
        CloseHandle(err_read);
        return run;
    }
    run.started = true;
    run.pid = int(process.dwProcessId);
    std::mutex lock;
    // Each pipe has its own reader, so a child that fills one pipe is not left blocked while the
    // other is being read.
    std::thread out_thread = drain(out_read, run.out, lock);
    std::thread err_thread = drain(err_read, run.err, lock);

    const auto deadline = Clock::now() + std::chrono::milliseconds(options.limit_ms);
    bool interrupted = false;
    bool killed = false;
    // The wait doubles as a 10 ms tick: each timeout checks the limit first, then the conditions
    // for the interrupt.
    while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
        if (options.limit_ms > 0 && Clock::now() >= deadline) {
            // 137 is 128 + 9, the code the POSIX runner gives for a child ended by SIGKILL.
            TerminateProcess(process.hProcess, 137);
            killed = true;
            break;
        }
        if (!interrupted) {
            bool shown = false;
            if (!options.interrupt_after.empty()) {
                // out_thread appends to run.out under the same lock. It is released before
                // interrupt_when is called.
                std::lock_guard guard(lock);
                shown = run.out.find(options.interrupt_after) != std::string::npos;
            }
            // Every signal is Ctrl+C here: Windows has no other way to ask a program to stop.
            if (shown || (options.interrupt_when && options.interrupt_when())) {
                send_ctrl_c(process.dwProcessId);
                interrupted = true;
            }
        }
    }
    // TerminateProcess does not wait for the process to end, so this does; after a normal end it
    // returns at once.
    WaitForSingleObject(process.hProcess, INFINITE);
    // Once both threads are joined the output is complete and can be read without the lock.
    out_thread.join();
    err_thread.join();
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    run.finished = !killed;
    run.status = int(code);
    run.exit_code = int(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

}  // namespace tarvilon::testing
