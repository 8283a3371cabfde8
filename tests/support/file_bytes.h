#pragma once

#include <filesystem>
#include <string>

namespace tarvilon::testing {

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string file_bytes(const std::filesystem::path& path);

}  // namespace tarvilon::testing
