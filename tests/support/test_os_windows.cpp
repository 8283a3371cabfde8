// The test fixtures' operating-system calls on Windows: Winsock and the C runtime's environment.
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <wincrypt.h>
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "file_bytes.h"
#include "test_os.h"

namespace tarvilon::testing {

namespace {

// Winsock calls fail until WSAStartup has succeeded, so the functions here that create a socket
// call this first; the others are handed a socket that already exists. The static runs the startup
// once, even with several threads, and remembers the result, so after a failure every later call
// throws too.
void start_winsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup failed");
}

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    return addr;
}

// Socket is signed and SOCKET unsigned, both as wide as a pointer. INVALID_SOCKET has all bits
// set, so it converts to -1, the value of NO_SOCKET.
SOCKET native(Socket socket) { return static_cast<SOCKET>(socket); }

}  // namespace

Socket listen_on_loopback(int backlog, int* port) {
    start_winsock();
    const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = loopback(0);
    if (fd == INVALID_SOCKET || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, backlog) != 0)
        throw std::runtime_error("cannot listen on loopback");
    // As on POSIX, the port is known only after bind; Winsock takes this length as an int.
    int len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return static_cast<Socket>(fd);
}

Socket connect_without_waiting(int port) {
    start_winsock();
    const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // A value other than zero turns non-blocking mode on. It must be set before connect, which
    // would otherwise wait for the handshake to succeed or fail.
    u_long non_blocking = 1;
    ::ioctlsocket(fd, FIONBIO, &non_blocking);
    const sockaddr_in addr = loopback(port);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    return static_cast<Socket>(fd);
}

Socket accept_within(Socket listener, int ms) {
    // A listening socket is readable once a connection waits.
    if (!wait_readable(listener, ms)) return NO_SOCKET;
    const SOCKET accepted = ::accept(native(listener), nullptr, nullptr);
    // The listener stays open and the accepted socket belongs to the caller.
    return accepted == INVALID_SOCKET ? NO_SOCKET : static_cast<Socket>(accepted);
}

bool wait_readable(Socket socket, int ms) {
    // 1500 ms become 1 second and 500000 microseconds.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    fd_set set;
    FD_ZERO(&set);
    FD_SET(native(socket), &set);
    // Winsock ignores the first argument, so 0 will do. A timeout returns 0 and an error
    // SOCKET_ERROR, which is -1, so both give false.
    return ::select(0, &set, nullptr, nullptr, &tv) > 0;
}

long receive(Socket socket, char* buffer, std::size_t size) {
    // Winsock takes lengths as int. Its SOCKET_ERROR is -1, which fits the rule that a failure is
    // negative.
    return ::recv(native(socket), buffer, static_cast<int>(size), 0);
}

long send_some(Socket socket, std::string_view bytes) {
    // Needs no flag against signals, since Windows raises none when the peer has gone.
    return ::send(native(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
}

void receive_some(Socket socket) {
    char buffer[4096];
    (void)::recv(native(socket), buffer, sizeof buffer, 0);
}

void send_and_end(Socket socket, std::string_view bytes) {
    (void)::send(native(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
    ::shutdown(native(socket), SD_SEND);
}

void reset_on_close(Socket socket) {
    // On with a time of zero: closesocket then discards unsent data and resets the connection, so
    // the option has to be set before closing.
    linger hard{1, 0};
    ::setsockopt(native(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
                 sizeof hard);
}

void close_with_reset(Socket socket) {
    reset_on_close(socket);
    ::closesocket(native(socket));
}

void close_socket(Socket socket) { ::closesocket(native(socket)); }

int process_id() { return static_cast<int>(GetCurrentProcessId()); }

const int HANG_UP_SIGNAL = 1;
const int KILL_SIGNAL = 9;

bool on_windows() { return true; }

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the one in Windows does not. The library is loaded in
    // every process, so its handle can be looked up without loading it or releasing it later.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void set_environment(const char* name, const char* value, bool overwrite) {
    // _putenv_s replaces a value that is already there, so keeping it has to be decided
    // beforehand.
    if (!overwrite && std::getenv(name)) return;
    _putenv_s(name, value);
}

void unset_environment(const char* name) { _putenv_s(name, ""); }

// Decodes the PEM file to DER, then adds that certificate to the current user's root store or
// deletes it from there. A file that cannot be decoded gives false before the store is opened.
bool trust_in_system_store(const std::string& path, bool trusted) {
    const std::string pem = file_bytes(path);
    DWORD size = 0;
    // Called without a buffer, this only works out the decoded size; the second call fills a
    // buffer of that size.
    if (!CryptStringToBinaryA(pem.data(), DWORD(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr))
        return false;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.data(), DWORD(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                              &size, nullptr, nullptr))
        return false;
    // Opens the current user's store rather than the machine's, which takes administrator rights
    // to change.
    const HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (!store) return false;
    bool done = false;
    if (trusted) {
        // Replacing an existing entry lets the same certificate be added twice without an error.
        done = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    } else if (PCCERT_CONTEXT own =
                   CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size)) {
        // CERT_FIND_EXISTING looks for the store's own entry that matches `own`, since deleting
        // needs a context that came from the store. If there is none, `done` stays false.
        if (PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                              CERT_FIND_EXISTING, own, nullptr))
            done = CertDeleteCertificateFromStore(found);  // frees `found`
        // `own` was made separately from the store's entry, so it is freed whether or not a match
        // was found.
        CertFreeCertificateContext(own);
    }
    CertCloseStore(store, 0);
    return done;
}

}  // namespace tarvilon::testing
