// tarvilon-cli: the headless link check. Prints the activity log of one run.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "atomic_file.h"
#include "cli_options.h"
#include "console.h"
#include "lone_console.h"
#include "report_target.h"
#include "report_workbook.h"
#include "results/run_texts.h"
#include "terminal_events.h"
#include "walk/run.h"

namespace {

constexpr int EXIT_CLEAN = 0;
constexpr int EXIT_BROKEN = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_STOPPED = 130;

// The run under way, for the stop below; a lock-free pointer, since a signal handler reads it.
std::atomic<tarvilon::Run*> current_run{nullptr};

// The first Ctrl+C (or SIGTERM) is the stop button.
void stop_run() {
    if (tarvilon::Run* run = current_run.load()) run->request_stop_at_next_look();
}

// A second one ends the process at once; a report half written goes with it.
void end_at_once() { tarvilon::remove_unfinished_file(); }

void print(std::FILE* out, std::string text) {
    text += '\n';
    tarvilon::write_text(out, text);
}

// One invocation of the command; its exit status.
int run(const std::vector<std::string>& args) {
    using namespace tarvilon;
    CliParse parsed = parse_cli(args);
    if (!parsed.options) {
        print(stderr, terminal_safe(parsed.error) + "\nСправка: tarvilon-cli --help");
        return EXIT_USAGE;
    }
    const CliOptions& options = *parsed.options;
    if (options.help) {
        write_text(stdout, cli_help());
        return EXIT_CLEAN;
    }
    const AddressCompletion completion = complete_address(options.address);
    if (!completion.address) {
        print(stderr, std::string(completion.refusal));
        return EXIT_USAGE;
    }
    const CompletedAddress& address = *completion.address;
    if (options.report_path) {
        if (std::optional<std::string> problem = report_target_problem(*options.report_path)) {
            print(stderr, std::string(TEXT_REPORT_NOT_SAVED) + " " + terminal_safe(*problem));
            return EXIT_USAGE;
        }
    }

    const bool color = !std::getenv("NO_COLOR") && !options.no_color && colour_terminal(stdout);
    TerminalEvents events(stdout, color, is_terminal(stdout));
    Run run(events, options.settings);
    current_run = &run;
    on_interrupt(stop_run, end_at_once, EXIT_STOPPED);
    run.perform(address);
    current_run = nullptr;
    const RunResults& results = run.results();
    const RunEnd end = run_end(results, ExportHint::left_out);
    for (const ClosingLine& line : end.closing_lines) events.log_line(line.text, line.tag);
    events.log_line(end.summary, LogTag::none);
    events.flush();

    if (options.report_path) {
        std::optional<std::string> error = write_report(*options.report_path, results);
        if (error) {
            print(stderr, std::string(TEXT_REPORT_NOT_SAVED) + " " + terminal_safe(*error));
            return EXIT_USAGE;
        }
        print(stderr, std::string(TEXT_REPORT_SAVED) + " " + terminal_safe(*options.report_path));
    }

    if (end.stopped) return EXIT_STOPPED;
    if (end.unreachable || end.broke_off) return EXIT_BROKEN;
    return results.broken_count() > 0 ? EXIT_BROKEN : EXIT_CLEAN;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarvilon;
    const std::vector<std::string> args = utf8_arguments(argc, argv);
    if (!console_closes_with_process(console_facts())) return run(args);
    // Started from Explorer: double-clicked, it explains itself instead of refusing a missing
    // address; either way the window stays until the user has read it.
    int status = EXIT_USAGE;
    if (args.empty()) {
        write_text(stdout, lone_console_note());
    } else {
        status = run(args);
    }
    write_text(stdout, TEXT_PRESS_ENTER);
    wait_for_enter();
    return status;
}
