/*
 * Builds a fixed, repeatable set of link records in memory, with no randomness or input beyond a
 * divisor. Three loops fill the broken, external and internal lists, deriving every field from the
 * record's index by division and modulo. Changing a constant or modulus here changes the data that
 * openpyxl_report.py has to match.
 */
#pragma once

#include <string>
#include <vector>

#include "results/link_record.h"

// The benchmark's result set; openpyxl_report.py builds the same one.
namespace tarvilon::bench {

inline constexpr int BROKEN_RECORDS = 100000;
inline constexpr int BROKEN_ADDRESSES = 20000;
inline constexpr int EXTERNAL_RECORDS = 50000;
inline constexpr int INTERNAL_RECORDS = 50000;

struct BenchResults {
    std::vector<LinkRecord> broken, external, internal;
};

// Integer division groups consecutive records on one page: with per_page 200, indexes 0 to 199
// give section/0 and 200 gives section/1.
inline std::string page_of(int index, int per_page) {
    return "https://example.com/section/" + std::to_string(index / per_page) + "/page";
}

// The result set, or with `share` above 1 that part of it (every count divided by `share`).
inline BenchResults make_results(int share = 1) {
    const std::string site = "https://example.com";
    const int broken_records = BROKEN_RECORDS / share;
    // Must stay above zero while there are broken records, as it is the divisor in the loop's
    // modulo; a share of 1 to 20000 ensures that.
    const int broken_addresses = BROKEN_ADDRESSES / share;
    const int external_records = EXTERNAL_RECORDS / share;
    const int internal_records = INTERNAL_RECORDS / share;
    BenchResults r;
    r.broken.reserve(broken_records);
    for (int i = 0; i < broken_records; ++i) {
        // At full size each address recurs 5 times, 20000 records apart, with the same link, kind
        // and status.
        const int address = i % broken_addresses;
        const bool internal = address < broken_addresses * 3 / 4;
        std::string link = internal ? "https://example.com/missing/" + std::to_string(address)
                                    : "https://dead" + std::to_string(address % 500) +
                                          ".example.org/page/" + std::to_string(address);
        // Addresses ending in 0 carry no status, only an error text.
        const bool answered = address % 10 != 0;
        r.broken.push_back({site, page_of(i, 200), std::move(link),
                            internal ? LinkKind::internal : LinkKind::external,
                            answered ? std::optional<int>(404) : std::nullopt,
                            answered ? "" : "Ошибка соединения"});
    }
    r.external.reserve(external_records);
    for (int j = 0; j < external_records; ++j) {
        r.external.push_back({site, page_of(j, 100),
                              "https://ext" + std::to_string(j % 1000) + ".example.net/article/" +
                                  std::to_string(j % 5000),
                              LinkKind::external, 200, ""});
    }
    r.internal.reserve(internal_records);
    for (int k = 0; k < internal_records; ++k) {
        r.internal.push_back({site, page_of(k, 100),
                              "https://example.com/article/" + std::to_string(k % 10000),
                              LinkKind::internal, 200, ""});
    }
    return r;
}

}  // namespace tarvilon::bench
