/*
 * Builds the HTML of a link-heavy test site in memory, then lays it out as static files. Page text
 * comes from one fixed-seed generator, so it depends only on the external origin passed in. The
 * writer takes those pages back and names each file by its index, which must match the /p/N links
 * inside them.
 */
#include "synthetic_site.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace tarvilon::bench {

namespace {

constexpr int MISSING_TARGETS = 200;
constexpr char EXTERNAL_BODY[] = "external";

void write_file(const std::filesystem::path& path, const std::string& content) {
    // Binary mode keeps newlines as they are, and an existing file is replaced.
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::vector<std::string> make_site_pages(const std::string& external_origin) {
    // The standard fixes this engine's sequence, and taking plain remainders avoids distributions,
    // whose results vary between libraries. Adding, removing or reordering a draw changes the
    // links that follow, on later pages too.
    std::mt19937 random(20261218);
    std::vector<std::string> pages;
    std::string filler;
    for (int i = 0; i < 40; ++i) filler += "<p>Lorem ipsum dolor sit amet, consectetur.</p>\n";
    for (int p = 0; p < SITE_PAGES; ++p) {
        std::string html = "<!DOCTYPE html><html><head><title>Page " + std::to_string(p) +
                           "</title></head><body>\n<nav>";
        auto anchor = [&](const std::string& href) {
            html += "<a class=\"link\" href=\"" + href + "\">link</a>\n";
        };
        // Links to the next pages keep the whole site reachable breadth-first.
        anchor("/p/" + std::to_string((p + 1) % SITE_PAGES));
        // A fixed jump across the site: page 0 links to 3, page 100 to 703 % 500 = 203.
        anchor("/p/" + std::to_string((p * 7 + 3) % SITE_PAGES));
        for (int i = 0; i < 7; ++i) anchor("/p/" + std::to_string(random() % SITE_PAGES));
        anchor("/p/" + std::to_string((p + 1) % SITE_PAGES));  // duplicate on the page
        anchor("/p/" + std::to_string(p));                     // itself
        // The 500 pages make 1,000 such draws from 200 addresses, so many repeat across pages.
        anchor("/missing/" + std::to_string(random() % MISSING_TARGETS));
        anchor("/missing/" + std::to_string(random() % MISSING_TARGETS));
        anchor("/old/" + std::to_string(random() % SITE_PAGES));
        anchor("/old/" + std::to_string(random() % SITE_PAGES));
        anchor("/p/" + std::to_string(random() % SITE_PAGES) + "#section");
        for (int i = 0; i < 4; ++i)
            anchor(external_origin + "/e/" + std::to_string(random() % EXTERNAL_TARGETS));
        html += "</nav>\n" + filler + "</body></html>\n";
        pages.push_back(std::move(html));
    }
    return pages;
}

void write_site_files(const std::vector<std::string>& pages, const std::string& site_dir,
                      const std::string& external_dir) {
    namespace fs = std::filesystem;
    // Opening a file for writing does not create its folder, so both must exist first.
    fs::create_directories(fs::path(site_dir) / "p");
    fs::create_directories(fs::path(external_dir) / "e");
    for (std::size_t p = 0; p < pages.size(); ++p)
        write_file(fs::path(site_dir) / "p" / std::to_string(p), pages[p]);
    for (int e = 0; e < EXTERNAL_TARGETS; ++e) {
        // Skips 0, 10, 20, 30, 40 and 50, leaving 54 files.
        if (!external_target_missing(e))
            write_file(fs::path(external_dir) / "e" / std::to_string(e), EXTERNAL_BODY);
    }
}

}  // namespace tarvilon::bench
