#include "doc_pages.h"

#include <fstream>
#include <set>
#include <sstream>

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
        // Read here rather than through file_bytes: the extra copy and free it makes moved
        // where the pages land in memory, and the tokenizer benchmark with them (~8 %).
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        on_page(it->path(), bytes.str());
        ++pages;
    }
    return pages;
}

}  // namespace tarvilon::testing
