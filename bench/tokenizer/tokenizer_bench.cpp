// Anchor extraction throughput over a tree of HTML pages, hrefs alone and with the anchors'
// texts, against gumbo parsing the same pages and walking its tree for the anchors; then the
// hostile shapes, timed, read with the anchors' texts as the walk reads them. Exits 1 when the
// anchor scan is under 10 times gumbo's throughput or under 200 MB/s.
//   tokenizer_bench [directory]   (default /usr/share/doc/python3/html)
//   tokenizer_bench --smoke [directory]   20 pages and smaller shapes, one round, not judged
//   tokenizer_bench --scan-once [directory]   one anchor scan of every page, with the anchors'
//                                             texts as the walk reads them, and nothing else,
//                                             for instruction counts under callgrind or perf
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_mode.h"
#include "doc_pages.h"
#include "gumbo_anchors.h"
#include "html/html_anchor_scanner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<std::string> load_pages(const fs::path& root) {
    std::vector<std::string> pages;
    tarvilon::testing::for_each_doc_page(
        root, [&](const fs::path&, const std::string& html) { pages.push_back(html); });
    return pages;
}

// Best of `rounds` wall-clock runs, in seconds.
double best_seconds(int rounds, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

class CountingSink final : public tarvilon::HtmlTokenSink {
  public:
    std::size_t tokens = 0;
    void on_start_tag(const tarvilon::HtmlStartTag&) override { ++tokens; }
    void on_end_tag(const tarvilon::HtmlEndTag&) override { ++tokens; }
    void on_characters(std::string_view) override { ++tokens; }
    void on_comment(std::string_view) override { ++tokens; }
    void on_doctype(const tarvilon::HtmlDoctype&) override { ++tokens; }
    void on_end_of_file() override {}
};

// Heap bytes in use and their peak, counted by the global allocation functions below.
std::size_t heap_in_use = 0, heap_peak = 0;

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// 100000 as "100,000", for the shapes' names.
std::string grouped(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The amount of work: the full run's, or a smoke run's (a few pages, smaller shapes, one
// round of each).
struct Work {
    std::size_t pages;     // at most this many of the tree's pages; 0: all
    int rounds;            // most rounds of any timing; each takes the best of up to this many
    std::size_t elements;  // nesting depth and attributes on one tag
    std::size_t huge_tag;  // attributes on the one huge tag, before tags five times fewer
    std::size_t big;       // bytes of the large shapes
};
constexpr Work FULL_WORK{0, 5, 100000, 1000000, 30u << 20};
constexpr Work SMOKE_WORK{20, 1, 10000, 100000, 1u << 20};

}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    heap_in_use += malloc_usable_size(p);
    heap_peak = std::max(heap_peak, heap_in_use);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    heap_in_use -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

int main(int argc, char** argv) {
    const tarvilon::bench::BenchMode mode(argc, argv);
    const bool scan_once = argc > 1 && std::string_view(argv[1]) == "--scan-once";
    if (scan_once) {
        --argc;
        ++argv;
    }
    const Work work = mode.size(FULL_WORK, SMOKE_WORK);
    const auto rounds = [&](int full) { return std::min(full, work.rounds); };
    const fs::path root = argc > 1 ? fs::path(argv[1]) : tarvilon::testing::DOC_PAGES_ROOT;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::printf("%s is absent (install python3-doc or name a directory of pages)\n",
                    root.c_str());
        return 0;
    }
    auto pages = load_pages(root);
    if (work.pages > 0 && pages.size() > work.pages) pages.resize(work.pages);
    std::size_t bytes = 0;
    for (const auto& p : pages) bytes += p.size();
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%zu pages, %.1f MB from %s\n", pages.size(), mb, root.c_str());
    if (scan_once) {
        std::size_t anchors = 0, text_bytes = 0;
        const std::function<void(std::string_view)> on_href = [&](std::string_view) { ++anchors; };
        const std::function<void(std::string_view)> on_text = [&](std::string_view text) {
            text_bytes += text.size();
        };
        for (const auto& p : pages) tarvilon::HtmlAnchorScanner(on_href, &on_text).scan(p);
        std::printf("%zu anchors, %zu bytes of their texts\n", anchors, text_bytes);
        return 0;
    }

    std::size_t ours = 0, theirs = 0;
    const double t_anchors = best_seconds(rounds(5), [&] {
        ours = 0;
        for (const auto& p : pages)
            tarvilon::for_each_anchor_href(p, [&](std::string_view) { ++ours; });
    });
    std::size_t with_text = 0;
    const std::function<void(std::string_view)> count_href = [&](std::string_view) { ++with_text; };
    const std::function<void(std::string_view)> ignore = [](std::string_view) {};
    const double t_texts = best_seconds(rounds(5), [&] {
        with_text = 0;
        for (const auto& p : pages) tarvilon::HtmlAnchorScanner(count_href, &ignore).scan(p);
    });
    std::size_t tokens = 0;
    const double t_tokens = best_seconds(rounds(3), [&] {
        CountingSink sink;
        for (const auto& p : pages) tarvilon::HtmlTokenizer(sink).run(p);
        tokens = sink.tokens;
    });
    const double t_gumbo = best_seconds(rounds(2), [&] {
        theirs = 0;
        for (const auto& p : pages) theirs += tarvilon::gumbo_anchor_hrefs(p).size();
    });
    std::printf("%-34s %8.3f s %9.1f MB/s  %zu anchors\n", "for_each_anchor_href", t_anchors,
                mb / t_anchors, ours);
    std::printf("%-34s %8.3f s %9.1f MB/s  %zu anchors\n", "HtmlAnchorScanner, with texts", t_texts,
                mb / t_texts, with_text);
    std::printf("%-34s %8.3f s %9.1f MB/s  %zu tokens\n", "HtmlTokenizer, all tokens", t_tokens,
                mb / t_tokens, tokens);
    std::printf("%-34s %8.3f s %9.1f MB/s  %zu anchors\n", "gumbo parse + walk", t_gumbo,
                mb / t_gumbo, theirs);
    const double speedup = t_gumbo / t_anchors;
    const bool met = speedup >= 10 && mb / t_anchors > 200;
    const std::string judged = mode.smoke() ? "; target: " + mode.verdict(met) : "";
    std::printf("anchors: %.1f times gumbo's throughput%s\n\n", speedup, judged.c_str());

    struct Shape {
        std::string name;
        std::string html;
    };
    const std::size_t n = work.elements;
    const std::size_t big = work.big;
    const std::string elements = grouped(n);
    const std::string mb_big = std::to_string(big >> 20) + " MB";
    std::string many_attributes = "<a";
    for (std::size_t i = 0; i < n; ++i) many_attributes += " a" + std::to_string(i) + "=v";
    many_attributes += " href=x>";
    std::string huge_tag = "<a";
    for (std::size_t i = 0; i < work.huge_tag; ++i) huge_tag += " a" + std::to_string(i);
    huge_tag += ">";
    const std::string stray_end_tags = repeat("</x>", big / 4);
    std::vector<Shape> shapes = {
        {elements + " nested elements", repeat("<div>", n) + repeat("</div>", n)},
        {elements + " nested svg elements", "<svg>" + repeat("<g><text>", n)},
        {mb_big + " of stray end tags in svg", "<svg>" + repeat("<g><h>", 2048) + stray_end_tags},
        {"the same behind foreignObject",
         "<svg><x><foreignObject><div><svg>" + repeat("<g><h>", 2045) + stray_end_tags},
        {elements + " attributes on one tag", many_attributes},
        {grouped(work.huge_tag) + " attributes, " + grouped(work.huge_tag / 5) + " tags",
         huge_tag + repeat("<a a b c d e f g h i j k l m n o p q href=x>", work.huge_tag / 5)},
        {mb_big + " attribute value", "<a href=\"" + std::string(big, 'v') + "\">"},
        {mb_big + " unterminated comment", "<!--" + std::string(big, '-')},
        {mb_big + " unterminated tag", "<a" + repeat(" b=c", big / 4)},
        {mb_big + " of '<'", std::string(big, '<')},
        {mb_big + " of '&' in a value", "<a href='" + std::string(big, '&') + "'>"},
        {mb_big + " of text in one anchor", "<a href=x>" + repeat("w &amp; ", big / 8)},
        {elements + " elements in one anchor", "<a href=x>" + repeat("<b>w", n)},
    };
    std::printf("%-34s %10s %14s  %s\n", "hostile shape", "time", "throughput",
                "peak heap beyond the input");
    for (const auto& s : shapes) {
        const std::size_t base = heap_in_use;
        heap_peak = base;
        // As the walk reads a page: the anchors with their texts.
        const double t = best_seconds(
            rounds(3), [&] { tarvilon::HtmlAnchorScanner(ignore, &ignore).scan(s.html); });
        std::printf("%-34s %8.4f s %9.1f MB/s  %zu kB\n", s.name.c_str(), t,
                    static_cast<double>(s.html.size()) / 1e6 / t, (heap_peak - base) / 1024);
    }
    if (!met && !mode.smoke())
        std::printf("below target: at least 10 times gumbo and above 200 MB/s\n");
    return mode.passes(met) ? 0 : 1;
}
