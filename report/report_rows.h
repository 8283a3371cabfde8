#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/link_record.h"
#include "results/record_list.h"
#include "results/run_results.h"

// What the report's two derived sheets list, worked out from the three result lists.
namespace tarvilon {

inline constexpr std::string_view VERDICT_BROKEN = "Битая";
inline constexpr std::string_view VERDICT_WORKING = "Рабочая";

// One row of "Сводка".
struct SummaryRow {
    std::string site;
    std::size_t broken = 0;
    std::size_t unique_broken = 0;
    std::size_t external = 0;
    std::size_t unique_external = 0;
};

// One row per distinct site of `all_broken` and `all_external`, in code-point order of the site.
std::vector<SummaryRow> summarize_by_site(RecordList all_broken, RecordList all_external);

// One row under the site rows of "Сводка" that tells what the run was: a label and a text, or
// a number.
struct RunFactRow {
    std::string_view label;
    std::string text;
    std::optional<double> number{};
};

// The site, start, end, duration, pages visited and how the run ended; times in local time.
// A run that visited pages and kept `broken_records` 0 ends by saying nothing was broken.
std::vector<RunFactRow> run_fact_rows(const RunFacts& run, std::size_t broken_records);

// A duration as "менее 1 с", "45 с", "2 мин 05 с" or "1 ч 02 мин 05 с".
std::string duration_text(std::chrono::system_clock::duration duration);

// Group ranks of "Все ссылки": broken addresses first, then working internal, then external.
inline constexpr int ORD_BROKEN = 0;
inline constexpr int ORD_INTERNAL = 1;
inline constexpr int ORD_EXTERNAL = 2;

// One row of "Все ссылки". The views point into the records it was made from.
struct AllLinksRow {
    std::string domain;  // host part of the record's site, as written, password hidden
    std::string_view link;
    std::string server_response;  // status as decimal text, or the error of a broken record
    std::string_view verdict;     // VERDICT_BROKEN or VERDICT_WORKING
    LinkKind kind;
    int _ord = ORD_BROKEN;
    std::string_view error{};  // why the link is broken, as "Битые ссылки" tells it
    std::string_view redirected_to{};  // where the link's check was redirected to, as shown
    int redirects = 0;
};

// The distinct addresses of the three lists, each from the first record met for it (broken,
// then internal, then external), sorted by rank, domain and address in code-point order.
std::vector<AllLinksRow> collect_all_links(RecordList all_broken, RecordList all_internal,
                                           RecordList all_external);

// A sheet holds at most this many rows, its header rows included.
inline constexpr std::size_t SHEET_MAX_ROWS = 1048576;

// How the rows of one list go onto a sheet of `max_rows` rows below its `header_rows`: when they
// do not all fit, the sheet's last row is a note saying how many were left out, so one row fewer
// is shown.
struct SheetFit {
    std::size_t shown = 0;
    std::size_t left_out = 0;
};
SheetFit fit_on_sheet(std::size_t total, std::size_t header_rows,
                      std::size_t max_rows = SHEET_MAX_ROWS);

// The text of that last row.
std::string left_out_note(std::size_t left_out, std::size_t max_rows = SHEET_MAX_ROWS);

}  // namespace tarvilon
