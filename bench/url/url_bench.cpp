// The address work of a walk over a tree of HTML pages, timed apart from the rest: every href
// of every page (found before timing) trimmed and resolved as the walk does, with one
// LinkResolver per page (each result a new link, and again into one link kept throughout, as
// the walk has it), and a log line for each resolved address made safe for the terminal.
// Prints the time and heap allocations per href and per line, and a checksum of every result,
// which a faster build must not change.
//   url_bench [--rounds N] [directory]   (default /usr/share/doc/python3/html, 7 rounds)
//   url_bench --smoke [directory]        20 pages, one round
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/unicode_text.h"
#include "bench_mode.h"
#include "doc_pages.h"
#include "html/html_anchor_scanner.h"
#include "terminal_events.h"
#include "url/url_rules.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::size_t allocations = 0;  // calls of the global operator new

// One page as the walk meets it: its address (the tree served at the root of a loopback
// host), its base element's href and its anchors' hrefs.
struct Page {
    std::string address;
    std::string html;
    tarvilon::PageLinks links;
};

// FNV-1a over every result, so that two builds can be shown to give the same.
struct Checksum {
    std::uint64_t value = 14695981039346656037ull;
    void add(std::string_view text) {
        for (char c : text) {
            value ^= static_cast<unsigned char>(c);
            value *= 1099511628211ull;
        }
        value ^= 0xff;  // ends the text: "ab" "c" is not "a" "bc"
        value *= 1099511628211ull;
    }
};

struct Round {
    double seconds = 0;
    std::size_t allocations = 0;
    std::uint64_t checksum = 0;
};

// Each page's hrefs, trimmed as the walk trims them, with the page's resolver (one per page,
// its base element counted).
template <typename OnHref>
void for_each_href(const std::vector<Page>& pages, OnHref&& on_href) {
    for (const Page& page : pages) {
        const std::optional<std::string_view> base =
            page.links.base_href ? std::optional<std::string_view>(*page.links.base_href)
                                 : std::nullopt;
        const tarvilon::LinkResolver resolver(page.address, base, "UTF-8");
        for (std::size_t i = 0; i < page.links.size(); ++i) {
            std::string mended;
            on_href(resolver, tarvilon::trim_unicode(page.links.href(i, page.html), mended));
        }
    }
}

// Trims and resolves every href into `links` (sized for all of them, so that keeping the
// results costs no allocation); the checksum is taken after the timing.
Round resolve_all(const std::vector<Page>& pages,
                  std::vector<std::optional<tarvilon::ResolvedLink>>& links) {
    std::size_t n = 0;
    const std::size_t before = allocations;
    const auto start = Clock::now();
    for_each_href(pages, [&](const tarvilon::LinkResolver& resolver, std::string_view href) {
        links[n++] = resolver.resolve(href);
    });
    Round round;
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    round.allocations = allocations - before;
    Checksum sum;
    for (const std::optional<tarvilon::ResolvedLink>& link : links) {
        if (!link) {
            sum.add("-");
            continue;
        }
        sum.add(link->address);
        sum.add(link->written);
        sum.add(link->host_part());
    }
    round.checksum = sum.value;
    return round;
}

// The same as the walk does it, into one link whose buffers are kept from href to href; then,
// untimed, each result compared with the one resolve_all kept. A round with any other result
// has the checksum 0.
Round resolve_kept(const std::vector<Page>& pages,
                   const std::vector<std::optional<tarvilon::ResolvedLink>>& links) {
    const auto each = [&](auto&& on_result) {
        tarvilon::ResolvedLink link;
        std::size_t n = 0;
        for_each_href(pages, [&](const tarvilon::LinkResolver& resolver, std::string_view href) {
            on_result(n++, resolver.resolve(href, link), link);
        });
    };
    std::size_t resolved = 0;
    const std::size_t before = allocations;
    const auto start = Clock::now();
    each([&](std::size_t, bool ok, const tarvilon::ResolvedLink&) { resolved += ok; });
    Round round;
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    round.allocations = allocations - before;
    bool same = true;
    each([&](std::size_t n, bool ok, const tarvilon::ResolvedLink& link) {
        const std::optional<tarvilon::ResolvedLink>& kept = links[n];
        same = same && ok == kept.has_value() &&
               (!ok || (link.address == kept->address && link.written == kept->written &&
                        link.host_part() == kept->host_part()));
    });
    round.checksum = same ? resolved : 0;
    return round;
}

// A broken-link line of the log for each resolved address, as the terminal is given it.
Round lines_for(const std::vector<std::string>& lines, std::vector<std::string>& shown) {
    const std::size_t before = allocations;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < lines.size(); ++i) shown[i] = tarvilon::terminal_safe(lines[i]);
    Round round;
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    round.allocations = allocations - before;
    Checksum sum;
    for (const std::string& line : shown) sum.add(line);
    round.checksum = sum.value;
    return round;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

void* operator new(std::size_t n) {
    ++allocations;
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    const tarvilon::bench::BenchMode mode(argc, argv);
    int rounds = mode.size(7, 1);
    fs::path root = tarvilon::testing::DOC_PAGES_ROOT;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            root = arg;
        }
    }
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::printf("%s is absent (install python3-doc or name a directory of pages)\n",
                    root.c_str());
        return 0;
    }
    std::vector<Page> pages;
    const std::size_t limit = mode.size<std::size_t>(0, 20);
    tarvilon::testing::for_each_doc_page(root, [&](const fs::path& file, const std::string& html) {
        if (limit > 0 && pages.size() == limit) return;
        pages.push_back(Page{"http://127.0.0.1:8080/" + fs::relative(file, root).generic_string(),
                             html, tarvilon::page_links(html)});
    });
    std::size_t hrefs = 0;
    for (const Page& page : pages) hrefs += page.links.size();
    std::printf("%zu pages, %zu hrefs from %s\n", pages.size(), hrefs, root.c_str());
    if (hrefs == 0) return 1;

    std::vector<double> resolve_s, kept_s, lines_s;
    Round resolved, kept, shown;
    std::vector<std::optional<tarvilon::ResolvedLink>> links(hrefs);
    std::vector<std::string> lines, shown_lines;
    for (int i = 0; i < rounds; ++i) {
        const Round r = resolve_all(pages, links);
        if (i == 0) {
            for (const std::optional<tarvilon::ResolvedLink>& link : links)
                if (link) lines.push_back("    ✗ [Внутренняя] [404] " + link->address);
            shown_lines.resize(lines.size());
        }
        const Round l = lines_for(lines, shown_lines);
        // After the lines, which it would otherwise find in a cache full of pages.
        const Round k = resolve_kept(pages, links);
        if (k.checksum == 0) {
            std::printf("resolving into a kept link gives other results\n");
            return 1;
        }
        if (i > 0 && (r.checksum != resolved.checksum || l.checksum != shown.checksum)) {
            std::printf("results differ between rounds\n");
            return 1;
        }
        resolved = r;
        kept = k;
        shown = l;
        resolve_s.push_back(r.seconds);
        kept_s.push_back(k.seconds);
        lines_s.push_back(l.seconds);
    }
    const auto per = [](double seconds, std::size_t n) { return seconds * 1e9 / double(n); };
    const double best_resolve = *std::min_element(resolve_s.begin(), resolve_s.end());
    const double best_kept = *std::min_element(kept_s.begin(), kept_s.end());
    const double best_lines = *std::min_element(lines_s.begin(), lines_s.end());
    std::printf(
        "trim + resolve: best %.4f s, median %.4f s, %.0f ns and %.2f allocations an href\n",
        best_resolve, median(resolve_s), per(best_resolve, hrefs),
        double(resolved.allocations) / double(hrefs));
    std::printf(
        "into one link:  best %.4f s, median %.4f s, %.0f ns and %.2f allocations an href\n",
        best_kept, median(kept_s), per(best_kept, hrefs), double(kept.allocations) / double(hrefs));
    std::printf(
        "terminal_safe:  best %.4f s, median %.4f s, %.0f ns and %.2f allocations a line "
        "(%zu lines)\n",
        best_lines, median(lines_s), per(best_lines, lines.size()),
        double(shown.allocations) / double(lines.size()), lines.size());
    std::printf("checksums: resolved %016llx, lines %016llx\n",
                static_cast<unsigned long long>(resolved.checksum),
                static_cast<unsigned long long>(shown.checksum));
    return 0;
}
