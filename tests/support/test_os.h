#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the test fixtures need from the operating system: raw loopback sockets, the process id
// and the environment. One file per platform implements it (test_os_posix.cpp,
// test_os_windows.cpp).
namespace tarvilon::testing {

using Socket = std::intptr_t;
inline constexpr Socket NO_SOCKET = -1;

// A TCP listener on 127.0.0.1 with a free port.
Socket listen_on_loopback(int backlog, int* port);
// Starts connecting to 127.0.0.1:`port` without waiting for the handshake.
Socket connect_without_waiting(int port);
// The next connection on `listener` within `ms` milliseconds, or NO_SOCKET.
Socket accept_within(Socket listener, int ms);
// Whether data (or the end) has arrived within `ms` milliseconds.
bool wait_readable(Socket socket, int ms);
// One receive or send; the count of bytes, 0 at the end, negative on failure. Sending to a peer
// that has gone fails rather than raising a signal.
long receive(Socket socket, char* buffer, std::size_t size);
long send_some(Socket socket, std::string_view bytes);
// Reads once whatever has arrived (at most a few kilobytes) and drops it.
void receive_some(Socket socket);
// Sends all of `bytes`, then ends the sending side.
void send_and_end(Socket socket, std::string_view bytes);
// Closes with a reset instead of an orderly end.
void close_with_reset(Socket socket);
// Makes the coming close of `socket` (by whoever closes it) a reset.
void reset_on_close(Socket socket);
void close_socket(Socket socket);

int process_id();
// The signals a terminal's hang-up and a kill send, for ChildOptions::interrupt_signal; POSIX
// only (their numbers elsewhere, where the tests that send them are skipped).
extern const int HANG_UP_SIGNAL;
extern const int KILL_SIGNAL;
// Whether this is the Windows build, and whether it runs under Wine rather than on Windows.
bool on_windows();
bool under_wine();
// Adds the PEM certificate at `path` to the user's trusted roots in Windows' certificate store,
// or takes it out again; false where there is no such store or the change failed.
bool trust_in_system_store(const std::string& path, bool trusted);
void set_environment(const char* name, const char* value, bool overwrite);
void unset_environment(const char* name);

}  // namespace tarvilon::testing
