#include "loopback_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tarvilon::testing {

namespace {

int listen_on_loopback(int backlog, int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, backlog) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

LoopbackHttp::LoopbackHttp() {
    _server.set_logger([](const httplib::Request& req, const httplib::Response&) { (void)req; });
    _server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard guard(_lock);
        _requests.push_back(req.method + " " + req.target);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    _port = _server.bind_to_any_port("127.0.0.1");
}

void LoopbackHttp::start() {
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttp::~LoopbackHttp() {
    _server.stop();
    if (_thread.joinable()) _thread.join();
}

std::string LoopbackHttp::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

std::vector<std::string> LoopbackHttp::requests() {
    std::lock_guard guard(_lock);
    return _requests;
}

int LoopbackHttp::count(const std::string& method_and_path) {
    std::lock_guard guard(_lock);
    int n = 0;
    for (const auto& r : _requests) n += r == method_and_path;
    return n;
}

RawServer::RawServer(Mode mode) : _mode(mode) {
    if (_mode == Mode::no_accept) {
        _listen_fd = listen_on_loopback(0, &_port);
        // Fill the accept queue so that further handshakes are left unanswered.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(_port));
        for (int i = 0; i < 8; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            _held.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return;
    }
    serve();
}

RawServer::RawServer(std::string response) : _mode(Mode::canned), _canned(std::move(response)) {
    serve();
}

RawServer::RawServer(Script script) : _mode(Mode::scripted), _script(std::move(script)) { serve(); }

std::string read_request_head(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        timeval tv{1, 0};
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        if (::select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool pause_unless(const std::atomic<bool>& stopping, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
    }
    return false;
}

void RawServer::serve() {
    _listen_fd = listen_on_loopback(16, &_port);
    _thread = std::thread([this] {
        while (!_done) {
            timeval tv{0, 50000};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(_listen_fd, &set);
            if (::select(_listen_fd + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
            int fd = ::accept(_listen_fd, nullptr, nullptr);
            if (fd < 0) continue;
            char buffer[4096];
            if (_mode == Mode::scripted) {
                _script(fd, _done);
                ::close(fd);
            } else if (_mode == Mode::canned) {
                (void)::recv(fd, buffer, sizeof buffer, 0);
                (void)::send(fd, _canned.data(), _canned.size(), MSG_NOSIGNAL);
                ::shutdown(fd, SHUT_WR);
                _held.push_back(fd);
            } else if (_mode == Mode::reset) {
                (void)::recv(fd, buffer, sizeof buffer, 0);
                linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                ::close(fd);
            } else {
                _held.push_back(fd);  // read nothing back, answer nothing
            }
        }
    });
}

RawServer::~RawServer() {
    _done = true;
    if (_thread.joinable()) _thread.join();
    for (int fd : _held) ::close(fd);
    ::close(_listen_fd);
}

std::string RawServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

void RecordingEvents::log_line(std::string text, LogTag tag) {
    {
        std::lock_guard guard(_lock);
        _lines.emplace_back(text, tag);
    }
    if (on_line) on_line(text);
}

void RecordingEvents::counter_changed(Counter counter) {
    std::lock_guard guard(_lock);
    _counters.push_back(counter);
}

std::vector<std::pair<std::string, LogTag>> RecordingEvents::lines() {
    std::lock_guard guard(_lock);
    return _lines;
}

std::vector<Counter> RecordingEvents::counters() {
    std::lock_guard guard(_lock);
    return _counters;
}

namespace {

// The folder of the certificate and its private key, removed when the test process ends.
struct CertificateFolder {
    std::filesystem::path path = TestCertificate::folder_of(::getpid());
    CertificateFolder() { std::filesystem::create_directories(path); }
    ~CertificateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    CertificateFolder(const CertificateFolder&) = delete;
    CertificateFolder& operator=(const CertificateFolder&) = delete;
};

}  // namespace

std::string TestCertificate::folder_of(int pid) {
    return (std::filesystem::temp_directory_path() / ("tarvilon-cert-" + std::to_string(pid)))
        .string();
}

const TestCertificate& TestCertificate::get() {
    static const CertificateFolder folder;
    static const TestCertificate cert = [] {
        TestCertificate made{(folder.path / "cert.pem").string(),
                             (folder.path / "key.pem").string(), folder.path.string()};
        std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
            "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
            made.key_path + " -out " + made.cert_path + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl failed");
        return made;
    }();
    return cert;
}

void clear_proxy_environment() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
}

}  // namespace tarvilon::testing
