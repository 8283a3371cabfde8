// Writes the report of a 200,000-record run and prints the time and memory it took.
//   report_bench [--smoke] OUTPUT.xlsx   (--smoke: 4,000 records, a fiftieth of the run)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "bench_data.h"
#include "bench_mode.h"
#include "report_workbook.h"

namespace {

long resident_kib() {
    long pages = 0, resident = 0;
    // The first two fields of statm are total and resident size, both in pages, hence the scaling:
    // with 4096-byte pages each one counts as 4 KiB.
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in KiB. It is the highest value of the process's whole life, so it includes
    // building the records.
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const tarvilon::bench::BenchMode mode(argc, argv);
    // BenchMode has already taken the flag out, so 2 means exactly one argument, the output path.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [--smoke] OUTPUT.xlsx\n", argv[0]);
        return 2;
    }
    const auto results = tarvilon::bench::make_results(mode.size(1, 50));
    // Read once the records exist, so that their memory counts in the baseline and not towards the
    // write.
    const long before = resident_kib();
    const auto start = std::chrono::steady_clock::now();
    const auto error = tarvilon::write_report(argv[1], results.broken, results.external,
                                              results.internal, tarvilon::RunFacts{});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (error) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    std::printf("write_s=%.3f rss_before_write_kib=%ld peak_rss_kib=%ld\n", took.count(), before,
                peak_kib());
    return 0;
}
