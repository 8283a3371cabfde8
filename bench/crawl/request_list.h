#pragma once

#include <string>
#include <vector>

namespace tarvilon::bench {

// The requests of one run of the command, in order, as "METHOD URL" lines: those that a
// server answered (its log, in order) merged with those that no server saw, taken from the
// command's log lines: the first check of a link that failed without a status ("    ✗ [type]
// [error] URL"; a HEAD, never replaced by a GET), but for a host that was not found only the
// first, since the command answers that host's later links from memory. Each of those goes
// right after the GET of the page it stands on ("[N] URL"), ahead of that page's answered
// checks.
std::vector<std::string> requests_of_run(const std::vector<std::string>& answered,
                                         const std::string& command_output);

}  // namespace tarvilon::bench
