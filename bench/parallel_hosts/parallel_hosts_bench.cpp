// Parallel checking benchmark: tarvilon-cli --delay 0.05 over a loopback site whose pages link
// to 50 other loopback hosts, with --parallel-hosts 1 and 16. Prints both wall times, their
// ratio and the smallest gap between two checks that any host saw; exits 1 unless 16 at once
// is at least 10 times faster, no gap is below the delay and both runs print the same log.
//
//   parallel_hosts_bench [PARALLEL_HOSTS]   (default 16)
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int HOSTS = 50;  // 127.0.0.2 .. 127.0.0.51; the site is on 127.0.0.1
constexpr int PAGES = 5;
constexpr double DELAY = 0.05;
constexpr double TARGET_SPEED_UP = 10;

struct Arrival {
    int host;
    Clock::time_point at;
};

// The site and the 50 hosts, each a cpp-httplib server with a small thread pool, noting when
// each check (HEAD) arrives at which host.
struct Servers {
    std::vector<std::unique_ptr<httplib::Server>> servers;  // [0] is the site
    std::vector<int> ports;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::vector<Arrival> arrivals;

    std::string origin(int index) const {
        return "http://127.0.0." + std::to_string(index + 1) + ":" + std::to_string(ports[index]);
    }

    void start() {
        for (int index = 0; index <= HOSTS; ++index) {
            auto server = std::make_unique<httplib::Server>();
            server->new_task_queue = [] { return new httplib::ThreadPool(2); };
            server->set_tcp_nodelay(true);
            server->set_keep_alive_max_count(1 << 20);
            server->set_pre_routing_handler(
                [this, index](const httplib::Request& req, httplib::Response&) {
                    if (req.method == "HEAD") {
                        std::lock_guard guard(lock);
                        arrivals.push_back({index, Clock::now()});
                    }
                    return httplib::Server::HandlerResponse::Unhandled;
                });
            const int port = server->bind_to_any_port("127.0.0." + std::to_string(index + 1));
            if (port <= 0) {
                std::fprintf(stderr, "cannot listen on 127.0.0.%d\n", index + 1);
                std::exit(2);
            }
            ports.push_back(port);
            servers.push_back(std::move(server));
        }
        // Page p links to the next page, once to every host (a path of its own) and to the
        // previous page's link on every host, which the check cache answers.
        for (int p = 0; p < PAGES; ++p) {
            std::string html = "<!DOCTYPE html><html><body>\n";
            auto anchor = [&](const std::string& href) {
                html += "<a href=\"" + href + "\">link</a>\n";
            };
            anchor("/p/" + std::to_string(p + 1));
            for (int host = 1; host <= HOSTS; ++host) {
                anchor(origin(host) + "/l/" + std::to_string(p));
                if (p > 0) anchor(origin(host) + "/l/" + std::to_string(p - 1));
            }
            html += "</body></html>\n";
            servers[0]->Get("/p/" + std::to_string(p),
                            [html](const httplib::Request&, httplib::Response& res) {
                                res.set_content(html, "text/html; charset=utf-8");
                            });
        }
        servers[0]->Get("/p/" + std::to_string(PAGES),
                        [](const httplib::Request&, httplib::Response& res) {
                            res.set_content("<p>the end</p>", "text/html");
                        });
        for (int host = 1; host <= HOSTS; ++host) {
            servers[host]->Get(R"(/l/\d+)", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("ok", "text/html");
            });
        }
        for (auto& server : servers) {
            threads.emplace_back([&server] { server->listen_after_bind(); });
        }
        for (auto& server : servers) {
            while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void stop() {
        for (auto& server : servers) server->stop();
        for (auto& thread : threads) thread.join();
    }

    // The smallest gap between two successive checks at one host, over all hosts, and how many
    // checks arrived; the arrivals are forgotten.
    std::pair<double, std::size_t> take_min_spacing() {
        std::lock_guard guard(lock);
        std::vector<Clock::time_point> last(HOSTS + 1);
        std::vector<bool> seen(HOSTS + 1, false);
        double smallest = 1e9;
        for (const Arrival& arrival : arrivals) {
            if (seen[arrival.host]) {
                smallest = std::min(
                    smallest,
                    std::chrono::duration<double>(arrival.at - last[arrival.host]).count());
            }
            seen[arrival.host] = true;
            last[arrival.host] = arrival.at;
        }
        const std::size_t count = arrivals.size();
        arrivals.clear();
        return {smallest, count};
    }
};

struct Run {
    double seconds = 0;
    std::string out;
    int exit_code = -1;
};

Run run_cli(const std::string& start, int parallel_hosts) {
    const std::string out_path = "/tmp/tarvilon-parallel-bench-" + std::to_string(::getpid()) +
                                 "-" + std::to_string(parallel_hosts) + ".txt";
    std::vector<std::string> argv = {TARVILON_CLI_PATH,
                                     "--delay",
                                     std::to_string(DELAY),
                                     "--parallel-hosts",
                                     std::to_string(parallel_hosts),
                                     "--no-color",
                                     start};
    const auto started = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        FILE* out = std::fopen(out_path.c_str(), "w");
        dup2(fileno(out), STDOUT_FILENO);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream file(out_path);
    std::ostringstream text;
    text << file.rdbuf();
    run.out = text.str();
    std::remove(out_path.c_str());
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int parallel_hosts = argc > 1 ? std::atoi(argv[1]) : 16;
    Servers servers;
    servers.start();
    const std::string start = servers.origin(0) + "/p/0";

    const Run in_turn = run_cli(start, 1);
    const auto [in_turn_spacing, in_turn_checks] = servers.take_min_spacing();
    const Run parallel = run_cli(start, parallel_hosts);
    const auto [parallel_spacing, parallel_checks] = servers.take_min_spacing();
    servers.stop();

    const double speed_up = in_turn.seconds / parallel.seconds;
    const bool same_log = in_turn.out == parallel.out;
    std::printf("%d pages linking to %d loopback hosts, --delay %.2f: %zu checks a run\n", PAGES,
                HOSTS, DELAY, in_turn_checks);
    std::printf("--parallel-hosts 1:  %7.3f s, smallest gap between a host's checks %.4f s\n",
                in_turn.seconds, in_turn_spacing);
    std::printf("--parallel-hosts %d: %7.3f s, smallest gap between a host's checks %.4f s\n",
                parallel_hosts, parallel.seconds, parallel_spacing);
    std::printf("speed-up %.1fx (target at least %.0fx); the same log: %s\n", speed_up,
                TARGET_SPEED_UP, same_log ? "yes" : "NO");
    const bool ok = speed_up >= TARGET_SPEED_UP && in_turn_spacing >= DELAY &&
                    parallel_spacing >= DELAY && same_log && in_turn_checks == parallel_checks &&
                    in_turn.exit_code == parallel.exit_code;
    return ok ? 0 : 1;
}
