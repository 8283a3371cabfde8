// Crawl benchmark: tarvilon-cli --delay 0 (at its own default of 8 checks at once unless
// --parallel-hosts says otherwise) over two loopback sites served by nginx, each against
// a plain libcurl loop over one reused handle that makes exactly the same requests.
//
//   crawl_bench [--runs N]   the generated 500-page site and the python3-doc tree, side by side
//   crawl_bench --cli PATH   measure another build of tarvilon-cli (before and after a change)
//   crawl_bench --report     the command also writes its report workbook after each run
//   crawl_bench --parallel-hosts N   the command checks N at once (1: one at a time, as the floor)
//   crawl_bench --httplib    the generated site served by cpp-httplib instead
//   crawl_bench --serve      only serve both sites (for profiling by hand) until stdin closes
//   crawl_bench --smoke      one round of 50 pages a site, the targets not judged
//   crawl_bench --replay FILE   (internal) the floor: replay the requests listed in FILE
//
// Runs in a network namespace of its own with only loopback (needs root), since the python3-doc
// pages link to public hosts.
#include <curl/curl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_mode.h"
#include "child_process.h"
#include "http/crawl_settings.h"
#include "loopback_network.h"
#include "nginx_server.h"
#include "request_list.h"
#include "synthetic_site.h"

namespace {

using namespace tarvilon::bench;
namespace fs = std::filesystem;

constexpr int DEFAULT_RUNS = 5;
constexpr int SMOKE_PAGES = 50;
constexpr char CORPUS_DIR[] = "/usr/share/doc/python3/html";

// Targets of the engine's overhead, against the replay of the same requests.
constexpr double SYNTHETIC_RATIO_TARGET = 1.2;
constexpr double CORPUS_RATIO_TARGET = 1.2;
constexpr double CORPUS_RSS_TARGET_MB = 30;

using tarvilon::testing::ChildRun;
using tarvilon::testing::run_child;

size_t keep_body(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The floor: every request of the list, in order, on one reused handle, no redirects
// followed (each hop is its own line of the list). Prints the time spent on requests that got
// an answer and on those that did not: "answered N SECONDS" and "unanswered N SECONDS".
int replay(const char* path) {
    std::ifstream file(path);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    std::string body;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    int answered = 0;
    int unanswered = 0;
    std::chrono::duration<double> answered_time{};
    std::chrono::duration<double> unanswered_time{};
    for (std::string method, url; file >> method >> url;) {
        const auto started = std::chrono::steady_clock::now();
        body.clear();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        const bool ok = curl_easy_perform(easy) == CURLE_OK;
        (ok ? answered : unanswered) += 1;
        (ok ? answered_time : unanswered_time) += std::chrono::steady_clock::now() - started;
    }
    curl_easy_cleanup(easy);
    std::printf("answered %d %.6f\nunanswered %d %.6f\n", answered, answered_time.count(),
                unanswered, unanswered_time.count());
    return 0;
}

struct ReplayTimes {
    int answered = 0;
    double answered_seconds = 0;
    int unanswered = 0;
    double unanswered_seconds = 0;
};

ReplayTimes parse_replay_times(const std::string& text) {
    ReplayTimes times;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word == "answered") in >> times.answered >> times.answered_seconds;
        if (word == "unanswered") in >> times.unanswered >> times.unanswered_seconds;
    }
    return times;
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One site measured: the command's runs, the floor's runs and what nginx spent on the floor.
struct SiteRuns {
    SiteRuns(std::string site_name, std::string start_address)
        : name(std::move(site_name)), start(std::move(start_address)) {}

    std::string name;
    std::string start;
    std::vector<std::string> requests;  // of the last run
    std::vector<ChildRun> cli;
    std::vector<ChildRun> floor;
    std::vector<ReplayTimes> floor_times;
    std::vector<double> server_cpu;  // nginx CPU seconds during each floor run

    double cli_seconds() const { return median(field(cli, &ChildRun::seconds)); }
    double cli_cpu() const { return median(field(cli, &ChildRun::cpu_seconds)); }
    double floor_seconds() const { return median(field(floor, &ChildRun::seconds)); }
    double floor_cpu() const { return median(field(floor, &ChildRun::cpu_seconds)); }
    double ratio() const { return cli_seconds() / floor_seconds(); }
    double cli_rss_mb() const { return static_cast<double>(peak(cli)) / 1024.0; }
    double floor_rss_mb() const { return static_cast<double>(peak(floor)) / 1024.0; }
    // Wall time of the floor per answered request, and nginx's CPU time per request, in µs.
    double answered_us() const {
        std::vector<double> each;
        for (const ReplayTimes& t : floor_times)
            each.push_back(t.answered ? t.answered_seconds / t.answered * 1e6 : 0);
        return median(each);
    }
    double unanswered_us() const {
        std::vector<double> each;
        for (const ReplayTimes& t : floor_times)
            each.push_back(t.unanswered ? t.unanswered_seconds / t.unanswered * 1e6 : 0);
        return median(each);
    }
    double server_us() const {
        const int answered = floor_times.empty() ? 0 : floor_times.back().answered;
        return answered ? median(server_cpu) / answered * 1e6 : 0;
    }
    int answered() const { return floor_times.empty() ? 0 : floor_times.back().answered; }
    int unanswered() const { return floor_times.empty() ? 0 : floor_times.back().unanswered; }

  private:
    template <typename F>
    static std::vector<F> field(const std::vector<ChildRun>& runs, F ChildRun::*member) {
        std::vector<F> values;
        for (const auto& r : runs) values.push_back(r.*member);
        return values;
    }
    static long peak(const std::vector<ChildRun>& runs) {
        long kib = 0;
        for (const auto& r : runs) kib = std::max(kib, r.max_rss_kib);
        return kib;
    }
};

// The command measured: the build's own, or another one given with --cli.
std::string cli_path = TARVILON_CLI_PATH;

// As the command and the window run; the floor makes one request at a time.
int parallel_hosts = tarvilon::PARALLEL_HOSTS;

// In a smoke run the command takes fewer pages; 0 leaves its own limit.
int max_pages = 0;

// With --report, where the command writes its workbook (in the run's folder); else empty.
bool with_report = false;
std::string report_path;

// This program, for the replay runs.
std::string self_path() { return fs::canonical("/proc/self/exe").string(); }

ChildRun run_cli(const std::string& start, bool quiet) {
    std::vector<std::string> command{
        cli_path, "--delay", "0", "--no-color", "--parallel-hosts", std::to_string(parallel_hosts)};
    if (!report_path.empty()) command.insert(command.end(), {"--report", report_path});
    if (max_pages > 0) command.insert(command.end(), {"--max-pages", std::to_string(max_pages)});
    command.push_back(start);
    return run_child(command, {.quiet = quiet});
}

void write_list(const std::string& path, const std::vector<std::string>& requests) {
    std::ofstream out(path);
    for (const auto& r : requests) out << r << "\n";
}

void print_table(const std::vector<SiteRuns>& sites, int runs) {
    std::printf("median of %d interleaved runs each; wall and CPU in s, peak RSS in MB\n\n", runs);
    std::printf("%-12s %10s | %6s %6s %5s | %6s %6s %5s %6s %6s %6s | %5s\n", "site", "requests",
                "wall", "CPU", "RSS", "floor", "CPU", "RSS", "us/ans", "server", "us/un", "ratio");
    for (const SiteRuns& s : sites) {
        std::printf(
            "%-12s %5d+%-4d | %6.3f %6.3f %5.1f | %6.3f %6.3f %5.1f %6.1f %6.1f %6.1f | %5.2f\n",
            s.name.c_str(), s.answered(), s.unanswered(), s.cli_seconds(), s.cli_cpu(),
            s.cli_rss_mb(), s.floor_seconds(), s.floor_cpu(), s.floor_rss_mb(), s.answered_us(),
            s.server_us(), s.unanswered_us(), s.ratio());
    }
    std::printf(
        "\nrequests: answered by a server + unanswered (links to hosts outside loopback, which\n"
        "fail without a packet leaving the namespace); floor: a plain libcurl replay of the same\n"
        "requests; us/ans and us/un: floor wall time per answered and per unanswered request;\n"
        "server: nginx's CPU time per answered request during the floor run, in us\n");
}

// What a smoke run checks, since its times are not judged: the command ended finding broken
// links (both sites have them), and the floor ended having made every request of the list.
bool runs_completed(const SiteRuns& site) {
    bool ok = true;
    for (const ChildRun& run : site.cli) ok = ok && run.finished && run.exit_code == 1;
    for (std::size_t i = 0; i < site.floor.size(); ++i) {
        const ReplayTimes& times = site.floor_times[i];
        ok = ok && site.floor[i].finished && site.floor[i].exit_code == 0 && times.answered > 0 &&
             static_cast<std::size_t>(times.answered + times.unanswered) == site.requests.size();
    }
    if (!ok) std::printf("%s: a run did not end as it should\n", site.name.c_str());
    return ok;
}

// The measured comparison over nginx: both sites, interleaved, medians.
int nginx_comparison(int runs, const BenchMode& mode) {
    char dir_template[] = "/tmp/tarvilon-crawl-bench-XXXXXX";
    const char* made = mkdtemp(dir_template);
    if (!made) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string dir = made;
    // nginx's workers drop root for an unprivileged user, who must read the files.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    struct RemoveDir {
        std::string path;
        ~RemoveDir() { fs::remove_all(path); }
    } remove_dir{dir};

    std::vector<NginxVirtualServer> servers{
        {"127.0.0.1", dir + "/site",
         "        location = / { return 301 /p/0; }\n"
         "        location /p/ { default_type text/html; }\n"
         "        location ~ ^/old/([0-9]+)$ { return 301 /p/$1; }\n"},
        {"127.0.0.2", dir + "/external", "        location /e/ { default_type text/html; }\n"},
        {"127.0.0.1", fs::canonical(CORPUS_DIR).string(), ""},
    };
    NginxServer nginx(dir + "/nginx");
    // The pages name the external server's port, which start() picks; nginx opens files per
    // request, so they can be written once it runs.
    nginx.start(servers);
    const std::string external = "http://127.0.0.2:" + std::to_string(servers[1].port);
    write_site_files(make_site_pages(external), dir + "/site", dir + "/external");

    std::vector<SiteRuns> sites{
        {"synthetic", "http://127.0.0.1:" + std::to_string(servers[0].port) + "/"},
        {"python3-doc", "http://127.0.0.1:" + std::to_string(servers[2].port) + "/"},
    };
    if (runs == 0) {
        std::printf(
            "%s\n%s\nin the network namespace of process %d: nsenter --net=/proc/%d/ns/net\n",
            sites[0].start.c_str(), sites[1].start.c_str(), getpid(), getpid());
        std::fflush(stdout);
        for (std::string line; std::getline(std::cin, line);) {
        }
        return 0;
    }

    const std::string list = dir + "/requests.txt";
    if (with_report) report_path = dir + "/report.xlsx";
    // One unmeasured round first: the page cache, nginx's open-file cache, the loader.
    for (int round = mode.smoke() ? 0 : -1; round < runs; ++round) {
        for (SiteRuns& site : sites) {
            ChildRun cli = run_cli(site.start, false);
            site.requests = requests_of_run(nginx.take_requests(), cli.out);
            cli.out.clear();
            write_list(list, site.requests);
            const double server_before = nginx.cpu_seconds();
            ChildRun floor = run_child({self_path(), "--replay", list});
            const double server_after = nginx.cpu_seconds();
            nginx.take_requests();
            if (round < 0) continue;
            site.server_cpu.push_back(server_after - server_before);
            site.floor_times.push_back(parse_replay_times(floor.out));
            site.cli.push_back(cli);
            site.floor.push_back(floor);
        }
    }
    nginx.stop();

    std::printf(
        "%s, one worker, on 127.0.0.1 and 127.0.0.2; tarvilon-cli --delay 0 --parallel-hosts %d "
        "(exit %d, %d)\n",
        nginx.version().c_str(), parallel_hosts, sites[0].cli.front().exit_code,
        sites[1].cli.front().exit_code);
    print_table(sites, runs);
    const SiteRuns& synthetic = sites[0];
    const SiteRuns& corpus = sites[1];
    const bool met = synthetic.ratio() <= SYNTHETIC_RATIO_TARGET &&
                     corpus.ratio() <= CORPUS_RATIO_TARGET &&
                     corpus.cli_rss_mb() <= CORPUS_RSS_TARGET_MB;
    std::printf(
        "targets: synthetic ratio <= %.1f, python3-doc ratio <= %.1f and RSS <= %.0f MB: %s\n",
        SYNTHETIC_RATIO_TARGET, CORPUS_RATIO_TARGET, CORPUS_RSS_TARGET_MB,
        mode.verdict(met).c_str());
    bool ok = mode.passes(met);
    if (mode.smoke()) {
        const bool synthetic_ok = runs_completed(synthetic);
        const bool corpus_ok = runs_completed(corpus);
        ok = ok && synthetic_ok && corpus_ok;
    }
    return ok ? 0 : 1;
}

// The generated site served by cpp-httplib, set not to be the bottleneck (TCP_NODELAY, no
// cap on requests per connection), recording every request it sees.
struct HttplibServers {
    httplib::Server site_server;
    httplib::Server external_server;
    int site_port = 0;
    int external_port = 0;
    std::thread site_thread;
    std::thread external_thread;
    std::mutex lock;
    std::vector<std::string> requests;  // "METHOD URL" in arrival order
    std::vector<std::string> pages;

    void start() {
        // Without it, headers and body in separate writes meet delayed ACKs: 40 ms stalls.
        site_server.set_tcp_nodelay(true);
        external_server.set_tcp_nodelay(true);
        // The default closes a connection after 5 requests; a real site keeps it open.
        site_server.set_keep_alive_max_count(1 << 20);
        external_server.set_keep_alive_max_count(1 << 20);
        site_port = site_server.bind_to_any_port("127.0.0.1");
        external_port = external_server.bind_to_any_port("127.0.0.2");
        pages = make_site_pages("http://127.0.0.2:" + std::to_string(external_port));
        auto log = [this](int port, const std::string& host) {
            return [this, port, host](const httplib::Request& req, httplib::Response&) {
                std::lock_guard guard(lock);
                requests.push_back(req.method + " http://" + host + ":" + std::to_string(port) +
                                   req.target);
                return httplib::Server::HandlerResponse::Unhandled;
            };
        };
        site_server.set_pre_routing_handler(log(site_port, "127.0.0.1"));
        external_server.set_pre_routing_handler(log(external_port, "127.0.0.2"));
        site_server.Get(R"(/p/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            const int p = std::stoi(req.matches[1]);
            if (p >= SITE_PAGES) {
                res.status = 404;
                return;
            }
            res.set_content(pages[p], "text/html; charset=utf-8");
        });
        site_server.Get("/", [](const auto&, httplib::Response& res) {
            res.status = 301;
            res.set_header("Location", "/p/0");
        });
        site_server.Get(R"(/old/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 301;
            res.set_header("Location", "/p/" + std::string(req.matches[1]));
        });
        site_server.Get(R"(/missing/.*)", [](const auto&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>not found</html>", "text/html");
        });
        external_server.Get(R"(/e/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = external_target_missing(std::stoi(req.matches[1])) ? 404 : 200;
            res.set_content("external", "text/html");
        });
        site_thread = std::thread([this] { site_server.listen_after_bind(); });
        external_thread = std::thread([this] { external_server.listen_after_bind(); });
        while (!site_server.is_running() || !external_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        site_server.stop();
        external_server.stop();
        site_thread.join();
        external_thread.join();
    }
    std::vector<std::string> take_requests() {
        std::lock_guard guard(lock);
        return std::exchange(requests, {});
    }
};

int httplib_comparison(int runs) {
    HttplibServers servers;
    servers.start();
    SiteRuns site{"synthetic", "http://127.0.0.1:" + std::to_string(servers.site_port) + "/"};
    const std::string list = "/tmp/tarvilon-crawl-bench-requests.txt";
    if (with_report) report_path = "/tmp/tarvilon-crawl-bench-report.xlsx";
    for (int round = 0; round < runs; ++round) {
        site.cli.push_back(run_cli(site.start, true));
        site.requests = servers.take_requests();
        write_list(list, site.requests);
        site.floor.push_back(run_child({self_path(), "--replay", list}));
        site.floor_times.push_back(parse_replay_times(site.floor.back().out));
        servers.take_requests();
        site.server_cpu.push_back(0);
    }
    servers.stop();
    fs::remove(list);
    if (with_report) fs::remove(report_path);
    std::printf(
        "cpp-httplib on 127.0.0.1 and 127.0.0.2; tarvilon-cli --delay 0 --parallel-hosts %d "
        "(exit %d)\n",
        parallel_hosts, site.cli.front().exit_code);
    print_table({site}, runs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const BenchMode mode(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--replay") return replay(argv[2]);
    int runs = mode.size(DEFAULT_RUNS, 1);
    if (mode.smoke()) max_pages = SMOKE_PAGES;
    bool use_httplib = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size()) {
            runs = std::max(1, std::atoi(args[++i].c_str()));
        } else if (args[i] == "--serve") {
            runs = 0;
        } else if (args[i] == "--cli" && i + 1 < args.size()) {
            cli_path = args[++i];
        } else if (args[i] == "--httplib") {
            use_httplib = true;
        } else if (args[i] == "--report") {
            with_report = true;
        } else if (args[i] == "--parallel-hosts" && i + 1 < args.size()) {
            parallel_hosts = std::max(1, std::atoi(args[++i].c_str()));
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--cli PATH] [--report] [--httplib] [--serve] "
                         "[--parallel-hosts N] [--smoke]\n",
                         argv[0]);
            return 2;
        }
    }
    // Everything from here on, nginx and the command included, sees only loopback.
    if (const std::string error = enter_loopback_only_network(); !error.empty()) {
        std::fprintf(stderr,
                     "crawl_bench: cannot enter a loopback-only network namespace (%s); run it "
                     "as root\n",
                     error.c_str());
        return 2;
    }
    try {
        if (use_httplib) return httplib_comparison(std::max(runs, 1));
        return nginx_comparison(runs, mode);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crawl_bench: %s\n", error.what());
        return 2;
    }
}
