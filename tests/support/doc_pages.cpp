#include "doc_pages.h"

#include <set>

#include "file_bytes.h"

namespace tarvilon::testing {

namespace fs = std::filesystem;

std::size_t for_each_doc_page(
    const fs::path& root, const std::function<void(const fs::path&, const std::string&)>& on_page) {
    std::set<fs::path> seen;
    std::size_t pages = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::follow_directory_symlink, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file() || it->path().extension() != ".html") continue;
        if (!seen.insert(fs::canonical(it->path(), ec)).second) continue;
        on_page(it->path(), file_bytes(it->path()));
        ++pages;
    }
    return pages;
}

}  // namespace tarvilon::testing
