/*
 * Rebuilds one run's request sequence in two passes. The first cuts the command's output into a
 * block per page, holding the checks that failed without a status. The second walks the blocks
 * with a cursor into the server's log, copying entries up to each page's GET and then adding that
 * block's failures. Log entries keep their order, and none is dropped or repeated.
 */
#include "request_list.h"

#include <cctype>
#include <set>
#include <sstream>
#include <string_view>

namespace tarvilon::bench {

namespace {

constexpr std::string_view CHECK_FAILED = "    ✗ [";
constexpr std::string_view HOST_NOT_FOUND = "хост не найден";

struct PageBlock {
    std::string page;
    std::vector<std::string> unanswered;  // "HEAD URL"
};

// "    ✗ [type] [what] URL": the URL and `what` when that is an error text rather than a status.
bool unanswered_check(std::string_view line, std::string& url, std::string& error) {
    if (!line.starts_with(CHECK_FAILED)) return false;
    const std::size_t type_end = line.find("] [", CHECK_FAILED.size());
    if (type_end == std::string_view::npos) return false;
    const std::size_t what_begin = type_end + 3;
    const std::size_t what_end = line.find("] ", what_begin);
    if (what_end == std::string_view::npos) return false;
    const std::string_view what = line.substr(what_begin, what_end - what_begin);
    // All digits, as in "404", means a server answered and its log already has the request; an
    // empty text counts as an error.
    bool status = !what.empty();
    for (char c : what) status = status && std::isdigit(static_cast<unsigned char>(c));
    if (status) return false;
    url = std::string(line.substr(what_end + 2));
    error = std::string(what);
    return true;
}

// The host name of an http or https URL, lower-cased, without user information and port.
std::string host_name(std::string_view url) {
    if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    // Cutting the path off first keeps an '@' or ':' in it from being taken for part of the
    // authority.
    url = url.substr(0, url.find_first_of("/?#"));
    if (const std::size_t at = url.rfind('@'); at != std::string_view::npos)
        url.remove_prefix(at + 1);
    // A bracketed IPv6 address has colons of its own, so it is not cut at the first one.
    if (!url.starts_with('[')) url = url.substr(0, url.find(':'));
    std::string name(url);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

std::vector<std::string> requests_of_run(const std::vector<std::string>& answered,
                                         const std::string& command_output) {
    std::vector<PageBlock> blocks(1);  // the first holds what comes before any page
    std::istringstream lines(command_output);
    std::set<std::string> not_found;  // names looked up once: the command keeps the failure
    for (std::string line, url, error; std::getline(lines, line);) {
        if (line.starts_with('[')) {
            if (const std::size_t space = line.find("] "); space != std::string::npos)
                blocks.push_back({line.substr(space + 2), {}});
        } else if (unanswered_check(line, url, error)) {
            // The name is recorded only for this error, so repeated failures of other kinds all
            // stay in the list.
            if (error.ends_with(HOST_NOT_FOUND) && !not_found.insert(host_name(url)).second)
                continue;
            blocks.back().unanswered.push_back("HEAD " + url);
        }
    }
    std::vector<std::string> out;
    std::size_t next = 0;
    for (const PageBlock& block : blocks) {
        if (!block.page.empty()) {
            const std::string get = "GET " + block.page;
            // A GET not found from the cursor on leaves it in place, so later pages can still
            // match. With the log GET A, HEAD x, GET B and a failure u on A, the result is GET A,
            // HEAD u, HEAD x, GET B.
            for (std::size_t i = next; i < answered.size(); ++i) {
                if (answered[i] != get) continue;
                out.insert(out.end(), answered.begin() + static_cast<std::ptrdiff_t>(next),
                           answered.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                next = i + 1;
                break;
            }
        }
        out.insert(out.end(), block.unanswered.begin(), block.unanswered.end());
    }
    out.insert(out.end(), answered.begin() + static_cast<std::ptrdiff_t>(next), answered.end());
    return out;
}

}  // namespace tarvilon::bench
