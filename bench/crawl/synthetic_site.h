#pragma once

#include <string>
#include <vector>

// The generated benchmark site: 500 pages of 20 anchors each.
namespace tarvilon::bench {

inline constexpr int SITE_PAGES = 500;
inline constexpr int EXTERNAL_TARGETS = 60;

// HTML of /p/0 .. /p/499. Each page: 11 internal page links (some repeated, one to itself),
// 2 to /missing/N (404), 2 to /old/N (301 to /p/N), 1 with a fragment, and 4 to
// `external_origin` + "/e/N", where every tenth N answers 404.
std::vector<std::string> make_site_pages(const std::string& external_origin);

// Whether the external target /e/N answers 404.
inline bool external_target_missing(int n) { return n % 10 == 0; }

// Writes the site as static files for a file server: `site_dir`/p/N and `external_dir`/e/N
// (only the targets that exist). The redirects and the start address's redirect to /p/0 are
// the server's configuration.
void write_site_files(const std::vector<std::string>& pages, const std::string& site_dir,
                      const std::string& external_dir);

}  // namespace tarvilon::bench
