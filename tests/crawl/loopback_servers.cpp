#include "loopback_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tarvilon::testing {

namespace {

// The port in addr stays 0, so bind picks a free one and getsockname reads it back into *port. The
// caller owns the returned descriptor.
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
    server_.set_logger(
        [this](const httplib::Request& req, const httplib::Response&) { (void)req; });
    // Unhandled lets routing go on after the request is noted, so a request with no matching route
    // is logged too. The server holds one such handler: a case that sets its own replaces this
    // one, and requests() then stays empty.
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard guard(lock_);
        requests_.push_back(req.method + " " + req.target);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
}

void LoopbackHttp::start() {
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttp::~LoopbackHttp() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

std::string LoopbackHttp::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttp::requests() {
    std::lock_guard guard(lock_);
    return requests_;
}

int LoopbackHttp::count(const std::string& method_and_path) {
    std::lock_guard guard(lock_);
    int n = 0;
    // The whole target must match, query included: "HEAD /dir/query?page=2" does not count towards
    // "HEAD /dir/query".
    for (const auto& r : requests_) n += r == method_and_path;
    return n;
}

RawServer::RawServer(Mode mode) : mode_(mode) {
    if (mode_ == Mode::no_accept) {
        listen_fd_ = listen_on_loopback(0, &port_);
        // Fill the accept queue so that further handshakes are left unanswered.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        // The sockets are non-blocking because connects beyond the full queue would otherwise hang
        // here. They stay open in held_, since nothing ever accepts them and they keep the queue
        // full.
        for (int i = 0; i < 8; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            held_.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return;
    }
    serve();
}

RawServer::RawServer(std::string response) : mode_(Mode::canned), canned_(std::move(response)) {
    serve();
}

void RawServer::serve() {
    listen_fd_ = listen_on_loopback(16, &port_);
    thread_ = std::thread([this] {
        while (!done_) {
            // Rebuilt each round because Linux select overwrites it with the time left. The 50 ms
            // limit is what lets the loop notice done_ when no client comes.
            timeval tv{0, 50000};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(listen_fd_, &set);
            if (::select(listen_fd_ + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
            int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) continue;
            char buffer[4096];
            if (mode_ == Mode::canned) {
                (void)::recv(fd, buffer, sizeof buffer, 0);
                (void)::send(fd, canned_.data(), canned_.size(), MSG_NOSIGNAL);
                ::shutdown(fd, SHUT_WR);
                // Only the sending side is shut, which marks the end of the response; the
                // descriptor is closed in the destructor.
                held_.push_back(fd);
            } else if (mode_ == Mode::reset) {
                (void)::recv(fd, buffer, sizeof buffer, 0);
                // Linger on with zero seconds makes close send a reset instead of an orderly end.
                linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                ::close(fd);
            } else {
                held_.push_back(fd);  // read nothing back, answer nothing
            }
        }
    });
}

RawServer::~RawServer() {
    done_ = true;
    // Joined first because the thread appends to held_ without a lock.
    if (thread_.joinable()) thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listen_fd_);
}

std::string RawServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RecordingEvents::log_line(std::string text, LogTag tag) {
    {
        std::lock_guard guard(lock_);
        lines_.emplace_back(text, tag);
    }
    // Called after the lock is released, so the callback can itself call lines().
    if (on_line) on_line(text);
}

void RecordingEvents::counter_changed(Counter counter) {
    std::lock_guard guard(lock_);
    counters_.push_back(counter);
}

std::vector<std::pair<std::string, LogTag>> RecordingEvents::lines() {
    std::lock_guard guard(lock_);
    return lines_;
}

std::vector<Counter> RecordingEvents::counters() {
    std::lock_guard guard(lock_);
    return counters_;
}

const TestCertificate& TestCertificate::get() {
    static const TestCertificate cert = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("tarvilon-cert-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        TestCertificate made{(dir / "cert.pem").string(), (dir / "key.pem").string()};
        std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
            "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
            made.key_path + " -out " + made.cert_path + " >/dev/null 2>&1";
        // A throw leaves the static uninitialised, so the next get() tries again.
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
