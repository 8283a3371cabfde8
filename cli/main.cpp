// tarvilon-cli: the headless link check. Prints the activity log of one run.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cli_options.h"
#include "crawler.h"
#include "report_workbook.h"
#include "run_texts.h"
#include "terminal_events.h"

namespace {

constexpr int EXIT_CLEAN = 0;
constexpr int EXIT_BROKEN = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_STOPPED = 130;

tarvilon::RunResults results;
std::atomic<int> interrupts{0};  // lock-free, so safe in a signal handler

// First Ctrl+C (or SIGTERM) is the stop button; a second one ends at once.
extern "C" void on_signal(int) {
    if (++interrupts > 1) _exit(EXIT_STOPPED);
    results._stop_flag = true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarvilon;
    std::vector<std::string> args(argv + 1, argv + argc);
    CliParse parsed = parse_cli(args);
    if (!parsed.options) {
        std::fprintf(stderr, "%s\nСправка: tarvilon-cli --help\n",
                     terminal_safe(parsed.error).c_str());
        return EXIT_USAGE;
    }
    const CliOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(cli_help().c_str(), stdout);
        return EXIT_CLEAN;
    }
    std::optional<CompletedAddress> address = complete_address(options.address);
    if (!address) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(TEXT_NO_URL.size()), TEXT_NO_URL.data());
        return EXIT_USAGE;
    }

    const bool color = isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR") && !options.no_color;
    TerminalEvents events(stdout, color);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    {
        Crawler crawler(results, events, options.settings);
        run_crawl(crawler, results, address->address);
    }
    const RunEnd end = run_end(results, false);
    for (const ClosingLine& line : end.closing_lines) events.log_line(line.text, line.tag);
    events.log_line(end.summary, LogTag::none);

    if (options.report_path) {
        std::optional<std::string> error =
            results.read_lists([&](RecordList broken, RecordList external, RecordList internal) {
                return write_report(*options.report_path, broken, external, internal,
                                    std::chrono::system_clock::now());
            });
        if (error) {
            std::fprintf(stderr, "Не удалось сохранить: %s\n", terminal_safe(*error).c_str());
            return EXIT_USAGE;
        }
        std::fprintf(stderr, "Отчёт сохранён: %s\n", terminal_safe(*options.report_path).c_str());
    }

    if (end.stopped) return EXIT_STOPPED;
    return results.broken_count() > 0 ? EXIT_BROKEN : EXIT_CLEAN;
}
