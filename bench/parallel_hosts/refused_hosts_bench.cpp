// Many-hosts benchmark: tarvilon-cli --delay 0 over one loopback page that links to 20,000
// distinct hosts, the addresses 127.10.0.1 upwards on port 1, where nothing listens, so every
// check is refused at once and the run is all scheduling. Runs it with --parallel-hosts 1, 2
// and 64 (or those given) and prints each wall and CPU time; exits 1 unless every run finished
// within the limit, all printed the same log and the most slots were no slower than one at a time.
//
//   refused_hosts_bench [--cli PATH] [--hosts N] [--slots 1,2,64] [--limit SECONDS] [--smoke]
//   (--smoke: 500 hosts, a 60 s limit, and the time against one at a time is not judged)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_mode.h"
#include "child_process.h"
#include "loopback_servers.h"
#include "multi_host_server.h"

namespace {

using tarvilon::testing::MultiHostServer;

// Refused at once: a privileged port no test server takes, on addresses none listens on.
std::string refused_origin(int host) {
    return "http://127." + std::to_string(10 + host / 62500) + "." +
           std::to_string(host / 250 % 250) + "." + std::to_string(1 + host % 250) + ":1";
}

std::vector<int> slot_counts(const std::string& list) {
    std::vector<int> counts;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        counts.push_back(std::atoi(list.substr(at, comma - at).c_str()));
        at = comma + 1;
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    const tarvilon::bench::BenchMode mode(argc, argv);
    std::string cli = TARVILON_CLI_PATH;
    int hosts = mode.size(20000, 500);
    std::string slots = "1,2,64";
    double limit = mode.size(300.0, 60.0);
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--cli") {
            cli = argv[i + 1];
        } else if (option == "--hosts") {
            hosts = std::atoi(argv[i + 1]);
        } else if (option == "--slots") {
            slots = argv[i + 1];
        } else if (option == "--limit") {
            limit = std::atof(argv[i + 1]);
        } else {
            i = argc;
        }
    }
    if (argc % 2 == 0 || hosts < 1 || hosts > 16 * 62500) {
        std::fprintf(stderr,
                     "usage: %s [--cli PATH] [--hosts N] [--slots 1,2,64] [--limit SECONDS] "
                     "[--smoke]\n",
                     argv[0]);
        return 2;
    }
    const std::vector<int> counts = slot_counts(slots);

    tarvilon::testing::clear_proxy_environment();
    MultiHostServer site(1);
    std::string html = "<!DOCTYPE html><html><body>\n";
    for (int host = 0; host < hosts; ++host)
        html += "<a href=\"" + refused_origin(host) + "/\">link</a>\n";
    html += "</body></html>\n";
    site.server(0).Get("/", [html](const httplib::Request&, httplib::Response& res) {
        res.set_content(html, "text/html; charset=utf-8");
    });
    site.start();

    std::printf("one page linking to %d refusing loopback hosts, --delay 0\n", hosts);
    bool ok = !counts.empty();
    std::string first_log;
    double in_turn = 0;
    double most_slots = 0;
    int most = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const tarvilon::testing::ChildRun run = tarvilon::testing::run_child(
            {cli, "--delay", "0", "--parallel-hosts", std::to_string(counts[i]), "--no-color",
             site.origin(0) + "/"},
            {.limit_ms = static_cast<int>(limit * 1000)});
        const bool same = i == 0 || run.out == first_log;
        if (i == 0) first_log = run.out;
        if (run.finished) {
            std::printf(
                "--parallel-hosts %2d: %8.3f s (CPU %.3f s), %zu log lines, the same log: %s\n",
                counts[i], run.seconds, run.cpu_seconds, run.out_lines().size(),
                same ? "yes" : "NO");
        } else {
            std::printf("--parallel-hosts %2d: did not finish in %.0f s\n", counts[i], limit);
        }
        std::fflush(stdout);
        ok = ok && run.finished && same && run.exit_code == 1;  // 1: broken links found
        if (counts[i] == 1) in_turn = run.seconds;
        if (counts[i] > most) {
            most = counts[i];
            most_slots = run.seconds;
        }
    }
    if (in_turn > 0 && most > 1) {
        const bool met = most_slots <= in_turn;
        const std::string judged = mode.smoke() ? ": " + mode.verdict(met) : "";
        std::printf("--parallel-hosts %d against 1: %.2fx the time (target at most 1)%s\n", most,
                    most_slots / in_turn, judged.c_str());
        ok = ok && mode.passes(met);
    }
    return ok ? 0 : 1;
}
