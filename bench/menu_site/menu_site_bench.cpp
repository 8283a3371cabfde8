// Menu site benchmark: tarvilon-cli --delay 0 over a loopback site whose every page carries the
// same menu of MENU internal links, each to another such page, once with a 10,000-link menu and
// once with a 100,000-link one. The walk takes 500 pages, so the run meets 500 times MENU
// working internal links of only MENU addresses. Prints the wall time and peak resident memory
// of each run; exits 1 unless the 10,000-link run peaks under 100 MB and the 100,000-link run
// ends within 120 s under 512 MB (MB: 10^6 bytes).
//
// With --distinct it measures memory by distinct link instead: every page of a tree site links
// LINKS addresses of its own (/t/1 links /t/1/0 ... /t/1/LINKS-1), so the walk of PAGES pages
// meets about PAGES x LINKS distinct links, each once; it prints the peak RSS of each size and
// the growth per distinct link (least squares over the sizes).
//
//   menu_site_bench [--cli PATH] [--menu N] [--parallel-hosts N] [--report] [--limit S]
//   menu_site_bench --distinct LINKS[,LINKS...] [--pages PAGES] [--cli PATH] [--parallel-hosts N]
//   menu_site_bench --serve N   (serves the N-link menu site, prints its address, until stdin ends)
//   menu_site_bench --smoke     (one run with a 2,000-link menu, its bound not judged)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_mode.h"
#include "child_process.h"
#include "loopback_servers.h"

namespace {

struct Target {
    int menu;
    double seconds;  // 0: no bound on time
    double rss_mb;
};
constexpr Target TARGETS[] = {{10000, 0, 100}, {100000, 120, 512}};
constexpr Target SMOKE_TARGET{2000, 0, 100};

// Every page is the same menu. A check (HEAD) gets the page's length but never its body, so
// the server does not copy megabytes per check.
void serve_menu_site(httplib::Server& server, int menu) {
    auto html = std::make_shared<std::string>("<!DOCTYPE html><html><body><nav>\n");
    for (int i = 0; i < menu; ++i) {
        *html += "<a href=\"/m/" + std::to_string(i) + "\">Раздел " + std::to_string(i) + "</a>\n";
    }
    *html += "</nav><p>Текст страницы.</p></body></html>\n";
    auto page = [html](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            html->size(), "text/html; charset=utf-8",
            [html](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(html->data() + offset, length);
            });
    };
    server.Get("/", page);
    server.Get(R"(/m/\d+)", page);
}

struct Options {
    std::string cli = TARVILON_CLI_PATH;
    std::optional<int> menu;
    int parallel_hosts = 1;
    bool report = false;
    int limit_s = 600;
    int serve = 0;
    std::vector<int> distinct;  // links per page of the tree site, one run each
    int pages = 100;
};

// Each page of the tree links `links` addresses below its own path, none met before.
void serve_tree_site(httplib::Server& server, int links) {
    server.Get(".*", [links](const httplib::Request& req, httplib::Response& res) {
        std::string base = req.path == "/" ? "/t" : req.path;
        std::string html = "<!DOCTYPE html><html><body>\n";
        for (int i = 0; i < links; ++i)
            html += "<a href=\"" + base + "/" + std::to_string(i) + "\">Раздел</a>\n";
        html += "</body></html>\n";
        res.set_content(html, "text/html; charset=utf-8");
    });
}

std::vector<int> numbers(const std::string& list) {
    std::vector<int> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        out.push_back(std::atoi(list.substr(start, comma - start).c_str()));
        start = comma + 1;
    }
    return out;
}

std::optional<Options> parse(int argc, char** argv, const tarvilon::bench::BenchMode& mode) {
    Options options;
    options.limit_s = mode.size(options.limit_s, 60);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--cli" && has_value) {
            options.cli = argv[++i];
        } else if (arg == "--menu" && has_value) {
            options.menu = std::atoi(argv[++i]);
        } else if (arg == "--parallel-hosts" && has_value) {
            options.parallel_hosts = std::atoi(argv[++i]);
        } else if (arg == "--limit" && has_value) {
            options.limit_s = std::atoi(argv[++i]);
        } else if (arg == "--serve" && has_value) {
            options.serve = std::atoi(argv[++i]);
        } else if (arg == "--distinct" && has_value) {
            options.distinct = numbers(argv[++i]);
        } else if (arg == "--pages" && has_value) {
            options.pages = std::atoi(argv[++i]);
        } else if (arg == "--report") {
            options.report = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The tree site at each size: peak RSS by distinct link.
int measure_distinct(const Options& options) {
    std::printf("tarvilon-cli --delay 0 --parallel-hosts %d --max-pages %d over a tree site\n",
                options.parallel_hosts, options.pages);
    std::printf("%8s %10s %9s %12s\n", "links", "distinct", "wall s", "peak RSS MB");
    std::vector<std::pair<double, double>> points;  // distinct links, peak RSS bytes
    bool ok = true;
    for (const int links : options.distinct) {
        tarvilon::testing::LoopbackHttp site;
        serve_tree_site(site.server(), links);
        site.start();
        const tarvilon::testing::ChildRun run = tarvilon::testing::run_child(
            {options.cli, "--delay", "0", "--no-color", "--parallel-hosts",
             std::to_string(options.parallel_hosts), "--max-pages", std::to_string(options.pages),
             site.url("/")},
            {.limit_ms = options.limit_s * 1000, .quiet = true});
        // The start page and the PAGES - 1 taken after it each bring `links` new ones.
        const double distinct = static_cast<double>(options.pages) * links;
        const double rss = static_cast<double>(run.max_rss_kib) * 1024;
        std::printf("%8d %10.0f %9.2f %12.1f%s\n", links, distinct, run.seconds, rss / 1e6,
                    run.finished && run.exit_code == 0 ? "" : " (did not end as it should)");
        std::fflush(stdout);
        ok = ok && run.finished && run.exit_code == 0;
        points.emplace_back(distinct, rss);
    }
    if (points.size() >= 2) {
        double mx = 0, my = 0;
        for (const auto& [x, y] : points) mx += x, my += y;
        const auto count = static_cast<double>(points.size());
        mx /= count;
        my /= count;
        double sxy = 0, sxx = 0;
        for (const auto& [x, y] : points) sxy += (x - mx) * (y - my), sxx += (x - mx) * (x - mx);
        const double slope = sxy / sxx;
        std::printf("growth: %.0f bytes per distinct link, %.1f MB at none\n", slope,
                    (my - slope * mx) / 1e6);
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const tarvilon::bench::BenchMode mode(argc, argv);
    const std::optional<Options> options = parse(argc, argv, mode);
    if (!options) {
        std::fprintf(stderr,
                     "usage: menu_site_bench [--cli PATH] [--menu N] [--parallel-hosts N] "
                     "[--report] [--limit SECONDS] [--smoke] | --serve N | --distinct "
                     "LINKS[,LINKS...] [--pages PAGES]\n");
        return 2;
    }
    tarvilon::testing::clear_proxy_environment();
    if (options->serve > 0) {
        tarvilon::testing::LoopbackHttp site;
        serve_menu_site(site.server(), options->serve);
        site.start();
        std::printf("%s\n", site.url("/").c_str());
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (!options->distinct.empty()) return measure_distinct(*options);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("menu_site_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    std::vector<Target> targets;
    if (options->menu) {
        targets.push_back({*options->menu, 0, 0});
        for (const Target& t : TARGETS)
            if (t.menu == *options->menu) targets.back() = t;
    } else if (mode.smoke()) {
        targets.push_back(SMOKE_TARGET);
    } else {
        targets.assign(std::begin(TARGETS), std::end(TARGETS));
    }

    std::printf("tarvilon-cli --delay 0 --parallel-hosts %d%s, 500 pages each with the menu\n",
                options->parallel_hosts, options->report ? " --report" : "");
    std::printf("%8s %9s %12s %9s  %s\n", "menu", "wall s", "peak RSS MB", "CPU s", "target");
    bool all_ok = true;
    for (const Target& target : targets) {
        tarvilon::testing::LoopbackHttp site;
        serve_menu_site(site.server(), target.menu);
        site.start();
        std::vector<std::string> args = {
            options->cli, "--delay",          "0",
            "--no-color", "--parallel-hosts", std::to_string(options->parallel_hosts)};
        const std::string report = (folder / "report.xlsx").string();
        if (options->report) {
            args.push_back("--report");
            args.push_back(report);
        }
        args.push_back(site.url("/"));
        const tarvilon::testing::ChildRun run = tarvilon::testing::run_child(
            args, {.limit_ms = options->limit_s * 1000, .quiet = true});
        const double rss_mb = static_cast<double>(run.max_rss_kib) * 1024 / 1e6;
        const bool met = (target.seconds == 0 || run.seconds < target.seconds) &&
                         (target.rss_mb == 0 || rss_mb < target.rss_mb);
        const bool ok = run.finished && run.exit_code == 0 && mode.passes(met);
        std::string bound;
        if (target.seconds > 0) bound += "< " + std::to_string(int(target.seconds)) + " s ";
        if (target.rss_mb > 0) bound += "< " + std::to_string(int(target.rss_mb)) + " MB ";
        const std::string verdict =
            run.finished && run.exit_code == 0 ? mode.verdict(met) : "MISSED";
        std::printf("%8d %9.2f %12.1f %9.2f  %s%s%s\n", target.menu, run.seconds, rss_mb,
                    run.cpu_seconds, bound.c_str(), verdict.c_str(),
                    run.finished ? "" : " (killed at the limit)");
        if (run.finished && run.exit_code != 0)
            std::printf("         exit code %d: %s\n", run.exit_code, run.err.c_str());
        std::fflush(stdout);
        all_ok = all_ok && ok;
    }
    std::filesystem::remove_all(folder);
    return all_ok ? 0 : 1;
}
