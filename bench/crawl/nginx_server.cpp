/*
 * Runs a private nginx as a child process and reports what it served and what CPU time it used.
 * start() picks the ports, writes them into the caller's server list and into a generated
 * configuration, then forks nginx and waits until it accepts connections. From then on
 * take_requests() reads the access log onward from a saved offset, and cpu_seconds() adds up the
 * clocks of the master and of the workers noted at start. Both CPU readings of a measurement
 * therefore belong between start() and stop().
 */
#include "nginx_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tarvilon::bench {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One deadline shared by the wait for all the ports and the wait for the worker.
constexpr auto START_TIMEOUT = 5s;

// Takes numeric IPv4 only; a host name such as localhost throws.
sockaddr_in loopback(const std::string& address, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return addr;
}

// A socket bound to a free port of `address`; kept open until every port is picked, so that
// no two servers get the same one.
int bind_free_port(const std::string& address, int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(address, 0);
    socklen_t size = sizeof addr;
    // Binding to port 0 lets the kernel choose; getsockname then overwrites addr with the port it
    // chose.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
        throw std::runtime_error("no free port on " + address);
    port = ntohs(addr.sin_port);
    return fd;
}

// A probe that connects and closes without sending a request.
bool answers(const std::string& address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = loopback(address, port);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string configuration(const std::string& prefix,
                          const std::vector<NginxVirtualServer>& servers) {
    // The ports must already be filled in. The log format yields the exact lines that
    // requests_of_run() compares with "GET " plus a page URL and that the replay reads back, so
    // the three have to change together.
    std::string conf =
        "daemon off;\n"
        "master_process on;\n"
        "worker_processes 1;\n"
        "pid " +
        prefix +
        "/nginx.pid;\n"
        "error_log " +
        prefix +
        "/logs/error.log warn;\n"
        "events { worker_connections 256; accept_mutex off; }\n"
        "http {\n"
        "    include /etc/nginx/mime.types;\n"
        "    default_type application/octet-stream;\n"
        "    charset utf-8;\n"
        "    log_format requests '$request_method http://$http_host$request_uri';\n"
        "    access_log " +
        prefix +
        "/logs/access.log requests;\n"
        "    log_not_found off;\n"
        "    sendfile on;\n"
        "    tcp_nodelay on;\n"
        "    keepalive_timeout 75s;\n"
        "    keepalive_requests 1000000;\n"
        "    open_file_cache max=4096;\n"
        "    client_body_temp_path " +
        prefix +
        "/tmp/body;\n"
        "    proxy_temp_path " +
        prefix +
        "/tmp/proxy;\n"
        "    fastcgi_temp_path " +
        prefix +
        "/tmp/fastcgi;\n"
        "    uwsgi_temp_path " +
        prefix +
        "/tmp/uwsgi;\n"
        "    scgi_temp_path " +
        prefix + "/tmp/scgi;\n";
    for (const NginxVirtualServer& server : servers) {
        conf += "    server {\n        listen " + server.address + ":" +
                std::to_string(server.port) + ";\n        root " + server.root + ";\n" +
                server.locations + "    }\n";
    }
    conf += "}\n";
    return conf;
}

// The kernel lists the child pids separated by spaces. An unreadable file gives an empty list,
// which start() treats as no worker yet.
std::vector<pid_t> children_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child; in >> child;) children.push_back(child);
    return children;
}

// The clock covers user and system time of all the process's threads; a process that cannot be
// read counts as 0.
double process_cpu_seconds(pid_t pid) {
    clockid_t clock;
    timespec time{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &time) != 0) return 0;
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

}  // namespace

std::string nginx_binary() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/local/sbin/nginx"}) {
        if (access(path, X_OK) == 0) return path;
    }
    // A bare name leaves the search to PATH, both in execlp and in the shell that version() uses.
    return "nginx";
}

NginxServer::NginxServer(std::string prefix) : _prefix(std::move(prefix)) {}

NginxServer::~NginxServer() { stop(); }

void NginxServer::start(std::vector<NginxVirtualServer>& servers) {
    fs::create_directories(_prefix + "/logs");
    fs::create_directories(_prefix + "/tmp");
    std::vector<int> held;
    for (NginxVirtualServer& server : servers)
        held.push_back(bind_free_port(server.address, server.port));
    // nginx could not listen on these ports while the sockets still hold them.
    for (int fd : held) close(fd);
    const std::string conf_path = _prefix + "/nginx.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // nginx is forked.
    std::ofstream(conf_path) << configuration(_prefix, servers);

    const std::string binary = nginx_binary();
    const std::string error_log = _prefix + "/logs/error.log";
    const std::string output = _prefix + "/logs/output.log";
    _master = fork();
    if (_master == 0) {
        // A benchmark ended by a signal (Ctrl+C on --serve) must not leave its server running.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would come; being handed
        // over to init reveals that case.
        if (getppid() == 1) _exit(127);
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        // -e: the error log before the configuration is read, instead of the system's.
        execlp(binary.c_str(), "nginx", "-p", _prefix.c_str(), "-c", conf_path.c_str(), "-e",
               error_log.c_str(), static_cast<char*>(nullptr));
        // Reached when exec fails. _exit skips the exit handlers and unflushed output buffers
        // copied from the parent.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
    for (const NginxVirtualServer& server : servers) {
        while (!answers(server.address, server.port)) {
            int status = 0;
            // With WNOHANG, waitpid returns the pid once nginx has exited, for instance over a bad
            // configuration, so that failure is reported without waiting out the timeout.
            if (waitpid(_master, &status, WNOHANG) == _master ||
                std::chrono::steady_clock::now() > deadline) {
                _master = -1;
                throw std::runtime_error("nginx did not start: " + read_text(output) +
                                         read_text(error_log));
            }
            std::this_thread::sleep_for(5ms);
        }
    }
    // The master opens the listening sockets before it forks the worker, and the kernel accepts
    // connections on them meanwhile, so an answering port does not prove that the worker exists.
    while (_workers.empty() && std::chrono::steady_clock::now() < deadline) {
        _workers = children_of(_master);
        if (_workers.empty()) std::this_thread::sleep_for(5ms);
    }
    _log_offset = 0;
}

void NginxServer::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (_master <= 0) return;
    kill(_master, SIGTERM);  // fast shutdown: the workers end with the master
    int status = 0;
    // Waiting reaps the child and ensures that the master is gone before the caller removes its
    // directory.
    waitpid(_master, &status, 0);
    _master = -1;
    _workers.clear();
}

std::vector<std::string> NginxServer::take_requests() {
    // A request is logged once nginx has finished it; one that the client closed early may be
    // logged a moment after the client has gone, so wait until the log holds still.
    const fs::path log = _prefix + "/logs/access.log";
    std::error_code error;
    // A missing log gives the same error value on both readings, so the loop ends and the result
    // is empty. Each call takes at least 20 ms, so keep it outside timed sections.
    auto size = fs::file_size(log, error);
    for (;;) {
        std::this_thread::sleep_for(20ms);
        const auto now = fs::file_size(log, error);
        if (now == size) break;
        size = now;
    }
    std::ifstream in(log, std::ios::binary);
    in.seekg(_log_offset);
    std::vector<std::string> requests;
    for (std::string line; std::getline(in, line);) {
        if (in.eof()) break;  // an unfinished last line waits for the next call
        // The extra 1 is the newline that getline drops: a line of 29 characters moves the offset
        // by 30.
        _log_offset += static_cast<long long>(line.size()) + 1;
        requests.push_back(line);
    }
    return requests;
}

double NginxServer::cpu_seconds() const {
    double seconds = process_cpu_seconds(_master);
    // The total is cumulative since nginx started; the cost of one run is the difference between
    // two readings.
    for (pid_t worker : _workers) seconds += process_cpu_seconds(worker);
    return seconds;
}

std::string NginxServer::version() const {
    // nginx prints its version to stderr, which popen does not capture without the redirection.
    const std::string command = nginx_binary() + " -v 2>&1";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Keeps what follows the first slash, turning "nginx/N" into "nginx N"; text without a slash
    // is returned as it is.
    const std::size_t slash = text.find('/');
    return slash == std::string::npos ? text : "nginx " + text.substr(slash + 1);
}

}  // namespace tarvilon::bench
