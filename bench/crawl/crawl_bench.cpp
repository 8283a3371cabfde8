// Crawl benchmark: tarvilon-cli --delay 0 over a generated 500-page loopback site, against a
// plain libcurl loop over one reused handle that makes exactly the same requests.
//
//   crawl_bench            serve the site, time both, print times, ratio and peak RSS
//   crawl_bench --serve    only serve the site (for profiling by hand) until stdin closes
//   crawl_bench --replay FILE   (internal) the baseline: replay the requests listed in FILE
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace {

constexpr int PAGES = 500;
constexpr int ANCHORS_PER_PAGE = 20;
constexpr int EXTERNAL_TARGETS = 60;

struct Site {
    std::vector<std::string> pages;  // HTML of /p/0 .. /p/499
};

// Each page: 11 internal page links (some repeated), 2 broken, 2 redirecting, 1 with a
// fragment, 4 external on the second loopback address (some broken).
Site make_site(const std::string& external_origin) {
    std::mt19937 random(20261218);
    Site site;
    std::string filler;
    for (int i = 0; i < 40; ++i) filler += "<p>Lorem ipsum dolor sit amet, consectetur.</p>\n";
    for (int p = 0; p < PAGES; ++p) {
        std::string html = "<!DOCTYPE html><html><head><title>Page " + std::to_string(p) +
                           "</title></head><body>\n<nav>";
        auto anchor = [&](const std::string& href) {
            html += "<a class=\"link\" href=\"" + href + "\">link</a>\n";
        };
        // Links to the next pages keep the whole site reachable breadth-first.
        anchor("/p/" + std::to_string((p + 1) % PAGES));
        anchor("/p/" + std::to_string((p * 7 + 3) % PAGES));
        for (int i = 0; i < 7; ++i) anchor("/p/" + std::to_string(random() % PAGES));
        anchor("/p/" + std::to_string((p + 1) % PAGES));  // duplicate on the page
        anchor("/p/" + std::to_string(p));                // itself
        anchor("/missing/" + std::to_string(random() % 200));
        anchor("/missing/" + std::to_string(random() % 200));
        anchor("/old/" + std::to_string(random() % PAGES));
        anchor("/old/" + std::to_string(random() % PAGES));
        anchor("/p/" + std::to_string(random() % PAGES) + "#section");
        for (int i = 0; i < 4; ++i)
            anchor(external_origin + "/e/" + std::to_string(random() % EXTERNAL_TARGETS));
        html += "</nav>\n" + filler + "</body></html>\n";
        site.pages.push_back(std::move(html));
    }
    return site;
}

struct Servers {
    httplib::Server site_server;
    httplib::Server external_server;
    int site_port = 0;
    int external_port = 0;
    std::thread site_thread;
    std::thread external_thread;
    std::mutex lock;
    std::vector<std::string> requests;  // "METHOD URL" in arrival order
    Site site;

    void start() {
        // Without it, headers and body in separate writes meet delayed ACKs: 40 ms stalls.
        site_server.set_tcp_nodelay(true);
        external_server.set_tcp_nodelay(true);
        // The default closes a connection after 5 requests; a real site keeps it open.
        site_server.set_keep_alive_max_count(1 << 20);
        external_server.set_keep_alive_max_count(1 << 20);
        site_port = site_server.bind_to_any_port("127.0.0.1");
        external_port = external_server.bind_to_any_port("127.0.0.2");
        site = make_site("http://127.0.0.2:" + std::to_string(external_port));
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
            int p = std::stoi(req.matches[1]);
            if (p >= PAGES) {
                res.status = 404;
                return;
            }
            res.set_content(site.pages[p], "text/html; charset=utf-8");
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
            int e = std::stoi(req.matches[1]);
            res.status = e % 10 == 0 ? 404 : 200;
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
};

using tarvilon::testing::ChildRun;
using tarvilon::testing::run_child;

size_t keep_body(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The baseline: every request of the list, in order, on one reused handle, no redirects
// followed (each hop is its own line of the list).
int replay(const char* path) {
    std::ifstream file(path);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    std::string body;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    int count = 0;
    for (std::string method, url; file >> method >> url; ++count) {
        body.clear();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_perform(easy);
    }
    curl_easy_cleanup(easy);
    (void)count;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--replay") return replay(argv[2]);

    Servers servers;
    servers.start();
    const std::string start = "http://127.0.0.1:" + std::to_string(servers.site_port) + "/";
    if (argc == 2 && std::string(argv[1]) == "--serve") {
        std::printf("%s\n", start.c_str());
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        servers.stop();
        return 0;
    }

    // Interleaved repetitions; medians, since a loopback round trip is easily disturbed.
    constexpr int REPETITIONS = 5;
    const std::string list = "/tmp/tarvilon-crawl-bench-requests.txt";
    std::vector<ChildRun> cli_runs;
    std::vector<ChildRun> base_runs;
    std::vector<std::string> requests;
    for (int rep = 0; rep < REPETITIONS; ++rep) {
        cli_runs.push_back(
            run_child({TARVILON_CLI_PATH, "--delay", "0", "--no-color", start}, {.quiet = true}));
        {
            std::lock_guard guard(servers.lock);
            requests = servers.requests;
            servers.requests.clear();
        }
        std::ofstream out(list);
        for (const auto& r : requests) out << r << "\n";
        out.close();
        base_runs.push_back(run_child({argv[0], "--replay", list}, {.quiet = true}));
        std::lock_guard guard(servers.lock);
        servers.requests.clear();
    }
    servers.stop();

    auto median = [](std::vector<ChildRun> runs, auto field) {
        std::sort(runs.begin(), runs.end(),
                  [&](const ChildRun& a, const ChildRun& b) { return a.*field < b.*field; });
        return runs[runs.size() / 2].*field;
    };
    const double cli_seconds = median(cli_runs, &ChildRun::seconds);
    const double base_seconds = median(base_runs, &ChildRun::seconds);
    long cli_rss = 0;
    long base_rss = 0;
    for (const auto& r : cli_runs) cli_rss = std::max(cli_rss, r.max_rss_kib);
    for (const auto& r : base_runs) base_rss = std::max(base_rss, r.max_rss_kib);

    int heads = 0;
    for (const auto& r : requests) heads += r.starts_with("HEAD ");
    std::printf("requests per run: %zu (%d HEAD, %zu GET); median of %d runs each\n",
                requests.size(), heads, requests.size() - heads, REPETITIONS);
    std::printf("tarvilon-cli --delay 0: %.3f s, peak RSS %.1f MB (exit %d)\n", cli_seconds,
                cli_rss / 1024.0, cli_runs.front().exit_code);
    std::printf("libcurl baseline:       %.3f s, peak RSS %.1f MB\n", base_seconds,
                base_rss / 1024.0);
    std::printf("ratio: %.2f (target at most 1.5); peak RSS target under 50 MB\n",
                cli_seconds / base_seconds);
    return 0;
}
