#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tarvilon::testing {

// A large tree of real HTML pages (package python3-doc); absent on a machine without it.
inline const std::filesystem::path DOC_PAGES_ROOT = "/usr/share/doc/python3/html";

// Calls `on_page` with every .html file below `root` and its bytes, each file once even when
// symbolic links reach it twice. Returns how many pages there were.
std::size_t for_each_doc_page(
    const std::filesystem::path& root,
    const std::function<void(const std::filesystem::path&, const std::string&)>& on_page);

}  // namespace tarvilon::testing
