// The test fixtures' operating-system calls on POSIX systems.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "test_os.h"

namespace tarvilon::testing {

namespace {

// Port 0 leaves the choice of a free port to the system when the address is bound. Address and
// port are stored in network byte order.
sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

}  // namespace

Socket listen_on_loopback(int backlog, int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, backlog) != 0)
        throw std::runtime_error("cannot listen on loopback");
    // The port is chosen by bind, so it can only be read back afterwards. `len` goes in as the
    // buffer's size and comes out as the size used.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

Socket connect_without_waiting(int port) {
    // Being non-blocking from the start, the socket lets connect return while the handshake is
    // still under way. The caller owns the descriptor and has to close it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const sockaddr_in addr = loopback(port);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    return fd;
}

Socket accept_within(Socket listener, int ms) {
    // A listening socket is readable once a connection waits.
    if (!wait_readable(listener, ms)) return NO_SOCKET;
    const int accepted = ::accept(static_cast<int>(listener), nullptr, nullptr);
    return accepted < 0 ? NO_SOCKET : accepted;
}

bool wait_readable(Socket socket, int ms) {
    const int fd = static_cast<int>(socket);
    // Splits the wait into seconds and microseconds: 1500 ms become 1 and 500000.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    // select wants the highest descriptor plus one. It returns 0 on a timeout and -1 on an error,
    // and both count as not readable; an fd_set only has room for descriptors below FD_SETSIZE.
    return ::select(fd + 1, &set, nullptr, nullptr, &tv) > 0;
}

long receive(Socket socket, char* buffer, std::size_t size) {
    return static_cast<long>(::recv(static_cast<int>(socket), buffer, size, 0));
}

long send_some(Socket socket, std::string_view bytes) {
    // MSG_NOSIGNAL makes a send to a vanished peer return -1; otherwise SIGPIPE would by default
    // end the test process.
    return static_cast<long>(
        ::send(static_cast<int>(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL));
}

void receive_some(Socket socket) {
    char buffer[4096];
    (void)::recv(static_cast<int>(socket), buffer, sizeof buffer, 0);
}

// Only the sending direction is shut down, so the peer sees the end of the answer while the
// descriptor stays open for the caller to close.
void send_and_end(Socket socket, std::string_view bytes) {
    (void)::send(static_cast<int>(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(static_cast<int>(socket), SHUT_WR);
}

void reset_on_close(Socket socket) {
    // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
    linger hard{1, 0};
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

void close_with_reset(Socket socket) {
    // Must come before the close, which is what acts on the option.
    reset_on_close(socket);
    ::close(static_cast<int>(socket));
}

void close_socket(Socket socket) { ::close(static_cast<int>(socket)); }

int process_id() { return static_cast<int>(::getpid()); }

const int HANG_UP_SIGNAL = SIGHUP;
const int KILL_SIGNAL = SIGKILL;

bool on_windows() { return false; }

bool under_wine() { return false; }

bool trust_in_system_store(const std::string&, bool) { return false; }

void set_environment(const char* name, const char* value, bool overwrite) {
    ::setenv(name, value, overwrite ? 1 : 0);
}

void unset_environment(const char* name) { ::unsetenv(name); }

}  // namespace tarvilon::testing
