/*
 * Strips the smoke flag from the argument list in place, keeping the order of the rest, and words
 * the verdict on a target.
 */
#include "bench_mode.h"

#include <algorithm>
#include <string_view>

namespace tarvilon::bench {

namespace {
constexpr std::string_view SMOKE_FLAG = "--smoke";
}  // namespace

BenchMode::BenchMode(int& argc, char** argv) {
    char** end =
        std::remove_if(argv + 1, argv + argc, [](const char* arg) { return arg == SMOKE_FLAG; });
    _smoke = end != argv + argc;
    argc = static_cast<int>(end - argv);
    // Callers may rely on the null pointer that ends argv, so it moves down with the shortened
    // count.
    argv[argc] = nullptr;
}

std::string BenchMode::verdict(bool met) const {
    if (_smoke) return "not judged (smoke run)";
    return met ? "met" : "MISSED";
}

}  // namespace tarvilon::bench
