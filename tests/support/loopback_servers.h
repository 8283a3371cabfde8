#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "results/crawl_events.h"
#include "test_os.h"

namespace tarvilon::testing {

// A cpp-httplib server on 127.0.0.1 with a free port, run on its own thread.
class LoopbackHttp {
  public:
    LoopbackHttp();
    ~LoopbackHttp();
    httplib::Server& server() { return _server; }
    int port() const { return _port; }
    std::string url(const std::string& path) const;  // "http://127.0.0.1:PORT" + path
    // Every request as "METHOD path", in arrival order.
    std::vector<std::string> requests();
    int count(const std::string& method_and_path);
    void start();

  private:
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
    std::mutex _lock;
    std::vector<std::string> _requests;
};

// A raw TCP listener on 127.0.0.1 for faults cpp-httplib cannot show.
class RawServer {
  public:
    enum class Mode {
        silent,     // accepts, reads, never answers
        reset,      // accepts, reads the request, then resets the connection
        no_accept,  // listens with a full backlog, so connecting never completes
        canned,     // answers every request with the same bytes, then closes
        scripted,   // hands each connection to a function of the test
    };
    // Talks to one accepted connection; returns when done, when a send fails (the client
    // went away) or when `stopping` turns true. The server closes the socket afterwards.
    using Script = std::function<void(Socket fd, const std::atomic<bool>& stopping)>;

    explicit RawServer(Mode mode);
    // Answers every request with `response`, exactly as given.
    explicit RawServer(std::string response);
    // Runs `script` for each connection, one connection at a time.
    explicit RawServer(Script script);
    ~RawServer();
    int port() const { return _port; }
    std::string url(const std::string& path) const;

  private:
    void serve();

    Mode _mode;
    std::string _canned;
    Script _script;
    Socket _listen_fd = NO_SOCKET;
    int _port = 0;
    std::atomic<bool> _done{false};
    std::thread _thread;
    std::vector<Socket> _held;
};

// For scripts: reads a request's head (up to its blank line, or 1 s without data).
std::string read_request_head(Socket fd);
// Sends all of `data`; false once the peer is gone.
bool send_all(Socket fd, std::string_view data);
// Sleeps `ms` milliseconds unless `stopping` turns true first; false when it did.
bool pause_unless(const std::atomic<bool>& stopping, int ms);

// Collects the crawl's events; safe to call from any thread.
class RecordingEvents : public CrawlEvents {
  public:
    void log_line(std::string text, LogTag tag) override;
    void counter_changed(Counter counter) override;
    void progress(const CrawlProgress& progress) override;
    std::vector<std::pair<std::string, LogTag>> lines();
    std::vector<Counter> counters();
    // Each progress sent, with the number of lines logged before it.
    std::vector<std::pair<std::size_t, CrawlProgress>> progress_sent();
    // Called after each line is recorded, e.g. to press stop at a chosen moment.
    std::function<void(const std::string&)> on_line;

  private:
    std::mutex _lock;
    std::vector<std::pair<std::string, LogTag>> _lines;
    std::vector<Counter> _counters;
    std::vector<std::pair<std::size_t, CrawlProgress>> _progress;
};

// Self-signed certificate and key for 127.0.0.1, made with OpenSSL once per test process, in a
// folder of their own that is removed when the process ends.
struct TestCertificate {
    std::string cert_path;
    std::string key_path;
    std::string folder;
    static const TestCertificate& get();
    // Where the test process `pid` keeps them.
    static std::string folder_of(int pid);
};

// An HTTPS server on 127.0.0.1 with the tests' certificate, answering "/" with 200 "ok".
class TlsServer {
  public:
    TlsServer();
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;
    int port() const { return _port; }
    std::string url() const;  // "https://127.0.0.1:PORT/"

  private:
    const TestCertificate& _cert = TestCertificate::get();
    httplib::SSLServer _server{_cert.cert_path.c_str(), _cert.key_path.c_str()};
    int _port = 0;
    std::thread _thread;
};

// Drops proxy settings from the environment so requests to loopback go straight there.
void clear_proxy_environment();

}  // namespace tarvilon::testing
