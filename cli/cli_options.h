#pragma once

#include <optional>
#include <string>
#include <vector>

#include "http/crawl_settings.h"

namespace tarvilon {

struct CliOptions {
    CrawlSettings settings;
    std::optional<std::string> report_path;
    bool no_color = false;
    bool help = false;
    std::string address;  // as given, not yet completed
};

// Parses the arguments after the program name; an error message on bad usage.
struct CliParse {
    std::optional<CliOptions> options;
    std::string error;
};
CliParse parse_cli(const std::vector<std::string>& args);

std::string cli_help();

}  // namespace tarvilon
