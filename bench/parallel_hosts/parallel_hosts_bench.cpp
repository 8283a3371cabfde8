// Parallel checking benchmark: tarvilon-cli --delay 0.05 over a loopback site whose pages link
// to 50 other loopback hosts, with --parallel-hosts 1 and 16. Prints both wall times, their
// ratio and the smallest gap between two checks that any host saw; exits 1 unless 16 at once
// is at least 10 times faster, no gap is below the delay and both runs print the same log.
//
//   parallel_hosts_bench [PARALLEL_HOSTS]   (default 16)
//   parallel_hosts_bench --smoke            2 pages, 10 hosts; the speed-up and gaps not judged
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_mode.h"
#include "child_process.h"
#include "loopback_servers.h"
#include "multi_host_server.h"

namespace {

using tarvilon::testing::MultiHostServer;

struct Site {
    int hosts;  // linked hosts; the site is one more
    int pages;
};
constexpr Site FULL_SITE{50, 5};
constexpr Site SMOKE_SITE{10, 2};
constexpr double DELAY = 0.05;
constexpr double TARGET_SPEED_UP = 10;

// Page p links to the next page, once to every host (a path of its own) and to the previous
// page's link on every host, which the check cache answers.
void serve_site(MultiHostServer& hosts, const Site& site) {
    for (int p = 0; p <= site.pages; ++p) {
        std::string html = "<!DOCTYPE html><html><body>\n";
        auto anchor = [&](const std::string& href) {
            html += "<a href=\"" + href + "\">link</a>\n";
        };
        if (p < site.pages) {
            anchor("/p/" + std::to_string(p + 1));
            for (int host = 1; host <= site.hosts; ++host) {
                anchor(hosts.origin(host) + "/l/" + std::to_string(p));
                if (p > 0) anchor(hosts.origin(host) + "/l/" + std::to_string(p - 1));
            }
        }
        html += "</body></html>\n";
        hosts.server(0).Get("/p/" + std::to_string(p),
                            [html](const httplib::Request&, httplib::Response& res) {
                                res.set_content(html, "text/html; charset=utf-8");
                            });
    }
    for (int host = 1; host <= site.hosts; ++host) {
        hosts.server(host).Get(R"(/l/\d+)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/html");
        });
    }
}

struct Measured {
    tarvilon::testing::ChildRun run;
    double min_spacing = 0;  // seconds, over all hosts
    std::size_t checks = 0;
};

Measured measure(MultiHostServer& hosts, int parallel_hosts) {
    hosts.reset();
    Measured measured;
    measured.run = tarvilon::testing::run_child(
        {TARVILON_CLI_PATH, "--delay", std::to_string(DELAY), "--parallel-hosts",
         std::to_string(parallel_hosts), "--no-color", hosts.origin(0) + "/p/0"});
    measured.min_spacing = 1e9;
    for (const auto& [host, gap] : hosts.min_spacing("HEAD ")) {
        measured.min_spacing =
            std::min(measured.min_spacing, std::chrono::duration<double>(gap).count());
    }
    for (const auto& arrival : hosts.arrivals())
        measured.checks += arrival.request.starts_with("HEAD ");
    return measured;
}

}  // namespace

int main(int argc, char** argv) {
    const tarvilon::bench::BenchMode mode(argc, argv);
    const Site site = mode.size(FULL_SITE, SMOKE_SITE);
    const int parallel_hosts = argc > 1 ? std::atoi(argv[1]) : 16;
    tarvilon::testing::clear_proxy_environment();
    MultiHostServer hosts(site.hosts + 1);
    serve_site(hosts, site);
    hosts.start();

    const Measured in_turn = measure(hosts, 1);
    const Measured parallel = measure(hosts, parallel_hosts);

    const double speed_up = in_turn.run.seconds / parallel.run.seconds;
    const bool same_log = in_turn.run.out == parallel.run.out;
    std::printf("%d pages linking to %d loopback hosts, --delay %.2f: %zu checks a run\n",
                site.pages, site.hosts, DELAY, in_turn.checks);
    std::printf("--parallel-hosts 1:  %7.3f s, smallest gap between a host's checks %.4f s\n",
                in_turn.run.seconds, in_turn.min_spacing);
    std::printf("--parallel-hosts %d: %7.3f s, smallest gap between a host's checks %.4f s\n",
                parallel_hosts, parallel.run.seconds, parallel.min_spacing);
    std::printf("speed-up %.1fx (target at least %.0fx); the same log: %s\n", speed_up,
                TARGET_SPEED_UP, same_log ? "yes" : "NO");
    const bool timed = speed_up >= TARGET_SPEED_UP && in_turn.min_spacing >= DELAY &&
                       parallel.min_spacing >= DELAY;
    if (mode.smoke()) std::printf("speed-up and gaps: %s\n", mode.verdict(timed).c_str());
    const bool ok = mode.passes(timed) && same_log && in_turn.checks == parallel.checks &&
                    in_turn.run.exit_code == 0 && parallel.run.exit_code == 0;
    return ok ? 0 : 1;
}
