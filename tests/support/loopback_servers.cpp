/*
 * Runs the loopback servers that tests point a crawl at, and records the events the crawl sends
 * back. The httplib servers bind a port in their constructor and answer on a thread of their own,
 * while the raw server takes one connection at a time and treats it as its mode says. Requests and
 * events are stored under a lock and handed out as copies, so a test can read them while a crawl
 * is running. Each server's destructor stops its thread and joins it before its members go away.
 */
#include "loopback_servers.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "test_os.h"

namespace tarvilon::testing {

LoopbackHttp::LoopbackHttp() {
    _server.set_logger([](const httplib::Request& req, const httplib::Response&) { (void)req; });
    // Runs before a route is chosen, so requests that match no route are recorded too; Unhandled
    // lets routing go on as usual.
    _server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard guard(_lock);
        _requests.push_back(req.method + " " + req.target);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Binding here and listening only in start() makes the port known, and url() usable, while the
    // test still registers its routes.
    _port = _server.bind_to_any_port("127.0.0.1");
}

void LoopbackHttp::start() {
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttp::~LoopbackHttp() {
    _server.stop();
    // Without a call to start() there is no thread, and joining one that is not joinable throws.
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
    // The comparison adds 1 or 0. The match is exact and includes the query, so "GET /p?1" does
    // not count for "GET /p".
    for (const auto& r : _requests) n += r == method_and_path;
    return n;
}

RawServer::RawServer(Mode mode) : _mode(mode) {
    if (_mode == Mode::no_accept) {
        _listen_fd = listen_on_loopback(0, &_port);
        // Fill the accept queue so that further handshakes are left unanswered.
        for (int i = 0; i < 8; ++i) _held.push_back(connect_without_waiting(_port));
        // Gives the system time to settle the held connections before a test connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // No thread is started, so nothing ever takes a connection out of the queue; the
        // destructor allows for that.
        return;
    }
    serve();
}

RawServer::RawServer(std::string response) : _mode(Mode::canned), _canned(std::move(response)) {
    serve();
}

RawServer::RawServer(Script script) : _mode(Mode::scripted), _script(std::move(script)) { serve(); }

std::string read_request_head(Socket fd) {
    std::string head;
    char buffer[4096];
    // Searches the whole head each time, so a blank line split over two reads is found. Bytes that
    // came after it in the same read stay in the result, and a timeout, end or error returns what
    // has arrived so far.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!wait_readable(fd, 1000)) break;
        const long n = receive(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return head;
}

bool send_all(Socket fd, std::string_view data) {
    while (!data.empty()) {
        const long n = send_some(fd, data);
        if (n <= 0) return false;
        // A send may take only part of the data: of 10 bytes with 4 sent, the next round sends the
        // other 6.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool pause_unless(const std::atomic<bool>& stopping, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping) {
        // Sleeps in slices of at most 10 ms so that `stopping` is noticed soon: 25 ms become about
        // 10, 10 and 5.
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
            // The 50 ms limit brings the loop back to `_done` even when nobody connects; a plain
            // accept would keep the destructor's join waiting.
            const Socket fd = accept_within(_listen_fd, 50);
            if (fd == NO_SOCKET) continue;
            if (_mode == Mode::scripted) {
                // The script runs on the accepting thread, so the next connection waits for it,
                // and so does the destructor unless the script heeds `_done`.
                _script(fd, _done);
                close_socket(fd);
            } else if (_mode == Mode::canned) {
                receive_some(fd);
                send_and_end(fd, _canned);
                // Kept open until the destructor: closing while request bytes are still unread can
                // send a reset, which may cost the client the answer.
                _held.push_back(fd);
            } else if (_mode == Mode::reset) {
                receive_some(fd);
                close_with_reset(fd);
            } else {
                _held.push_back(fd);  // read nothing back, answer nothing
            }
        }
    });
}

RawServer::~RawServer() {
    // The thread uses the listener and `_held` without a lock, so it must have ended before either
    // is touched here.
    _done = true;
    if (_thread.joinable()) _thread.join();
    for (Socket fd : _held) close_socket(fd);
    close_socket(_listen_fd);
}

std::string RawServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

void RecordingEvents::log_line(std::string text, LogTag tag) {
    {
        // The lock is released before `on_line` runs, so that callback may call lines() without
        // deadlocking on this mutex.
        std::lock_guard guard(_lock);
        _lines.emplace_back(text, tag);
    }
    if (on_line) on_line(text);
}

void RecordingEvents::counter_changed(Counter counter) {
    std::lock_guard guard(_lock);
    _counters.push_back(counter);
}

void RecordingEvents::progress(const CrawlProgress& progress) {
    std::lock_guard guard(_lock);
    // The line count places the progress in the log: a stored 3 means it came after lines()[2] and
    // before lines()[3].
    _progress.emplace_back(_lines.size(), progress);
}

std::vector<std::pair<std::size_t, CrawlProgress>> RecordingEvents::progress_sent() {
    std::lock_guard guard(_lock);
    return _progress;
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
    // The process id keeps test processes that run at the same time out of each other's folders.
    std::filesystem::path path = TestCertificate::folder_of(process_id());
    CertificateFolder() { std::filesystem::create_directories(path); }
    ~CertificateFolder() {
        // With an error code remove_all reports failure without throwing a filesystem error, which
        // must not leave a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    CertificateFolder(const CertificateFolder&) = delete;
    CertificateFolder& operator=(const CertificateFolder&) = delete;
};

// Writes a self-signed certificate for 127.0.0.1 (an RSA key, valid for a day) and its key as
// PEM files.
void write_self_signed(const std::string& cert_path, const std::string& key_path) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) throw std::runtime_error("cannot make a test certificate");
    // The field counts from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is the subject itself, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    // Clients that check an address look for it among the alternative names as an IP entry.
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    // Signing comes last because the signature covers every field and extension set before it.
    // X509_add_ext stores a copy, so `san` is still ours to free.
    if (!san || !X509_add_ext(cert.get(), san, -1) ||
        !X509_sign(cert.get(), key.get(), EVP_sha256()))
        throw std::runtime_error("cannot sign the test certificate");
    X509_EXTENSION_free(san);
    std::FILE* cert_file = std::fopen(cert_path.c_str(), "wb");
    std::FILE* key_file = std::fopen(key_path.c_str(), "wb");
    const bool written =
        cert_file && key_file && PEM_write_X509(cert_file, cert.get()) &&
        PEM_write_PrivateKey(key_file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    if (cert_file) std::fclose(cert_file);
    if (key_file) std::fclose(key_file);
    if (!written) throw std::runtime_error("cannot write the test certificate");
}

}  // namespace

std::string TestCertificate::folder_of(int pid) {
    return (std::filesystem::temp_directory_path() / ("tarvilon-cert-" + std::to_string(pid)))
        .string();
}

const TestCertificate& TestCertificate::get() {
    // The folder must exist before the certificate is written into it, hence this order. Both
    // statics are set up once, even if several threads call get() first.
    static const CertificateFolder folder;
    static const TestCertificate cert = [] {
        TestCertificate made{(folder.path / "cert.pem").string(),
                             (folder.path / "key.pem").string(), folder.path.string()};
        write_self_signed(made.cert_path, made.key_path);
        return made;
    }();
    return cert;
}

// The member `_cert` is declared before `_server`, so the PEM files exist by the time the SSL
// server loads them.
TlsServer::TlsServer() {
    _server.Get("/",
                [](const auto&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsServer::~TlsServer() {
    _server.stop();
    _thread.join();
}

std::string TlsServer::url() const { return "https://127.0.0.1:" + std::to_string(_port) + "/"; }

void clear_proxy_environment() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        unset_environment(name);
}

}  // namespace tarvilon::testing
