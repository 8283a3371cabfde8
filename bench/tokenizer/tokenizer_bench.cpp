// Anchor extraction throughput over a tree of HTML pages, against gumbo parsing the same
// pages and walking its tree for the anchors; then the hostile shapes, timed. Exits 1 when the
// anchor scan is under 10 times gumbo's throughput or under 200 MB/s.
//   tokenizer_bench [directory]   (default /usr/share/doc/python3/html)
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
#include <vector>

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
    const fs::path root = argc > 1 ? fs::path(argv[1]) : tarvilon::testing::DOC_PAGES_ROOT;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::printf("%s is absent (install python3-doc or name a directory of pages)\n",
                    root.c_str());
        return 0;
    }
    const auto pages = load_pages(root);
    std::size_t bytes = 0;
    for (const auto& p : pages) bytes += p.size();
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%zu pages, %.1f MB from %s\n", pages.size(), mb, root.c_str());

    std::size_t ours = 0, theirs = 0;
    const double t_anchors = best_seconds(5, [&] {
        ours = 0;
        for (const auto& p : pages)
            tarvilon::for_each_anchor_href(p, [&](std::string_view) { ++ours; });
    });
    std::size_t tokens = 0;
    const double t_tokens = best_seconds(3, [&] {
        CountingSink sink;
        for (const auto& p : pages) tarvilon::HtmlTokenizer(sink).run(p);
        tokens = sink.tokens;
    });
    const double t_gumbo = best_seconds(2, [&] {
        theirs = 0;
        for (const auto& p : pages) theirs += tarvilon::gumbo_anchor_hrefs(p).size();
    });
    std::printf("%-34s %8.3f s %9.1f MB/s  %zu anchors\n", "for_each_anchor_href", t_anchors,
                mb / t_anchors, ours);
    std::printf("%-34s %8.3f s %9.1f MB/s  %zu tokens\n", "HtmlTokenizer, all tokens", t_tokens,
                mb / t_tokens, tokens);
    std::printf("%-34s %8.3f s %9.1f MB/s  %zu anchors\n", "gumbo parse + walk", t_gumbo,
                mb / t_gumbo, theirs);
    const double speedup = t_gumbo / t_anchors;
    std::printf("anchors: %.1f times gumbo's throughput\n\n", speedup);
    const bool met = speedup >= 10 && mb / t_anchors > 200;

    struct Shape {
        const char* name;
        std::string html;
    };
    std::string many_attributes = "<a";
    for (int i = 0; i < 100000; ++i) many_attributes += " a" + std::to_string(i) + "=v";
    many_attributes += " href=x>";
    std::string huge_tag = "<a";
    for (int i = 0; i < 1000000; ++i) huge_tag += " a" + std::to_string(i);
    huge_tag += ">";
    const std::string stray_end_tags = repeat("</x>", (30u << 20) / 4);
    std::vector<Shape> shapes = {
        {"100,000 nested elements", repeat("<div>", 100000) + repeat("</div>", 100000)},
        {"100,000 nested svg elements", "<svg>" + repeat("<g><text>", 100000)},
        {"30 MB of stray end tags in svg", "<svg>" + repeat("<g><h>", 2048) + stray_end_tags},
        {"the same behind foreignObject",
         "<svg><x><foreignObject><div><svg>" + repeat("<g><h>", 2045) + stray_end_tags},
        {"100,000 attributes on one tag", many_attributes},
        {"1,000,000 attributes, 200,000 tags",
         huge_tag + repeat("<a a b c d e f g h i j k l m n o p q href=x>", 200000)},
        {"30 MB attribute value", "<a href=\"" + std::string(30u << 20, 'v') + "\">"},
        {"30 MB unterminated comment", "<!--" + std::string(30u << 20, '-')},
        {"30 MB unterminated tag", "<a" + repeat(" b=c", (30u << 20) / 4)},
        {"30 MB of '<'", std::string(30u << 20, '<')},
        {"30 MB of '&' in a value", "<a href='" + std::string(30u << 20, '&') + "'>"},
    };
    std::printf("%-34s %10s %14s  %s\n", "hostile shape", "time", "throughput",
                "peak heap beyond the input");
    for (const auto& s : shapes) {
        const std::size_t base = heap_in_use;
        heap_peak = base;
        const double t = best_seconds(
            3, [&] { tarvilon::for_each_anchor_href(s.html, [](std::string_view) {}); });
        std::printf("%-34s %8.4f s %9.1f MB/s  %zu kB\n", s.name, t,
                    static_cast<double>(s.html.size()) / 1e6 / t, (heap_peak - base) / 1024);
    }
    if (!met) std::printf("below target: at least 10 times gumbo and above 200 MB/s\n");
    return met ? 0 : 1;
}
