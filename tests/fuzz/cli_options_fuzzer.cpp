// The command's arguments on arbitrary bytes, read as tarvilon-cli reads them: the input split
// on NUL bytes into the arguments after the program name, parsed, the refusal made safe for the
// terminal or the address completed.
// A refusal has a message, and an argument that is not UTF-8 is always refused; what is taken
// lies within the documented ranges, and the options taken, written back as arguments, parse to
// the same options.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode_text.h"
#include "base/utf8.h"
#include "cli_options.h"
#include "results/run_texts.h"
#include "terminal_events.h"

namespace {

using namespace tarvilon;

std::vector<std::string> split_arguments(std::string_view input) {
    std::vector<std::string> args;
    if (input.empty()) return args;
    for (;;) {
        const std::size_t end = input.find('\0');
        args.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) return args;
        input.remove_prefix(end + 1);
    }
}

// Nothing the terminal would act on: well-formed UTF-8 without controls (C0, DEL, C1) or
// bidirectional controls.
void check_terminal_safe(std::string_view text) {
    const std::string safe = terminal_safe(text);
    for (std::size_t i = 0; i < safe.size();) {
        const Utf8Step step = decode_utf8_at(safe, i);
        if (!step.code_point) std::abort();
        const char32_t c = *step.code_point;
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || is_bidi_control(c)) std::abort();
        i += step.length;
    }
}

std::string shortest_text(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) std::abort();
    return std::string(buffer, end);
}

bool same_options(const CliOptions& a, const CliOptions& b) {
    return a.settings.delay_seconds == b.settings.delay_seconds &&
           a.settings.timeout_seconds == b.settings.timeout_seconds &&
           a.settings.max_pages == b.settings.max_pages &&
           a.settings.max_body_bytes == b.settings.max_body_bytes &&
           a.settings.parallel_hosts == b.settings.parallel_hosts &&
           a.report_path == b.report_path && a.no_color == b.no_color && a.help == b.help &&
           a.address == b.address;
}

// The options as arguments, every one written out.
std::vector<std::string> as_arguments(const CliOptions& options) {
    std::vector<std::string> args = {
        "--delay",          shortest_text(options.settings.delay_seconds),
        "--timeout",        shortest_text(options.settings.timeout_seconds),
        "--max-pages",      std::to_string(options.settings.max_pages),
        "--parallel-hosts", std::to_string(options.settings.parallel_hosts)};
    if (options.report_path) {
        args.emplace_back("--report");
        args.push_back(*options.report_path);
    }
    if (options.no_color) args.emplace_back("--no-color");
    if (options.help) args.emplace_back("--help");
    if (!options.address.empty()) args.push_back(options.address);
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args =
        split_arguments(std::string_view(reinterpret_cast<const char*>(data), size));
    const CliParse parsed = parse_cli(args);

    bool all_utf8 = true;
    for (const std::string& arg : args) all_utf8 = all_utf8 && is_well_formed_utf8(arg);

    if (!parsed.options) {
        if (parsed.error.empty()) std::abort();
        // Bytes that are not UTF-8 are named before anything else is looked at.
        if (!all_utf8 && !parsed.error.starts_with("Аргумент не в кодировке UTF-8: ")) std::abort();
        check_terminal_safe(parsed.error);
        return 0;
    }
    if (!all_utf8 || !parsed.error.empty()) std::abort();

    const CliOptions& options = *parsed.options;
    const CrawlSettings& s = options.settings;
    if (!std::isfinite(s.delay_seconds) || s.delay_seconds < 0 || s.delay_seconds > 86400)
        std::abort();
    if (!std::isfinite(s.timeout_seconds) || s.timeout_seconds < 0.001 || s.timeout_seconds > 86400)
        std::abort();
    if (s.max_pages < 1) std::abort();
    if (s.parallel_hosts < 1 || s.parallel_hosts > 64) std::abort();
    if (s.max_body_bytes != CrawlSettings{}.max_body_bytes) std::abort();
    if (options.report_path && options.report_path->empty()) std::abort();

    // The address is one of the arguments as given, and main completes it next.
    if (!options.address.empty()) {
        bool given = false;
        for (const std::string& arg : args) given = given || arg == options.address;
        if (!given) std::abort();
    }
    const AddressCompletion completion = complete_address(options.address);
    if (completion.address.has_value() != completion.refusal.empty()) std::abort();
    if (const auto& completed = completion.address) {
        const std::string& address = completed->address;
        if (!is_well_formed_utf8(address)) std::abort();
        if (!address.starts_with("http://") && !address.starts_with("https://")) std::abort();
        if (completed->prefixed && !address.starts_with("https://")) std::abort();
        if (completed->prefixed != completed->http_fallback.has_value()) std::abort();
    }
    check_terminal_safe(options.address);

    const CliParse again = parse_cli(as_arguments(options));
    if (!again.options || !same_options(*again.options, options)) std::abort();
    return 0;
}
