/*
 * Copies a file's raw bytes into a string through its stream buffer, without newline translation.
 */
#include "file_bytes.h"

#include <fstream>
#include <sstream>

namespace tarvilon::testing {

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace tarvilon::testing
