#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "link_target.h"
#include "report_rows.h"
#include "results/link_record.h"
#include "results/record_list.h"
#include "results/run_results.h"

// The report workbook of one run: "Сводка", "Все ссылки", "Битые ссылки", "Внешние ссылки".
namespace tarvilon {

// What one sheet may hold. The default is the spreadsheet's own limit; a smaller one lets a
// test see a long list cut without writing a million rows.
struct ReportLimits {
    std::size_t sheet_max_rows = SHEET_MAX_ROWS;       // header rows and the note row included
    std::size_t sheet_max_links = REPORT_SHEET_LINKS;  // past them, addresses are plain text
};

// Builds the workbook from the three result lists, read in place, and the facts of the run,
// and writes it to `output_path`, replacing any file there. The title shows `built_at` in
// local time. Returns
// nothing on success, else the message for the user; a failed write leaves an earlier file at the
// path untouched.
std::optional<std::string> write_report(const std::string& output_path, RecordList all_broken,
                                        RecordList all_external, RecordList all_internal,
                                        const RunFacts& run,
                                        std::chrono::system_clock::time_point built_at,
                                        const ReportLimits& limits = {});

// The same, with the title showing the moment the workbook is built.
std::optional<std::string> write_report(const std::string& output_path, RecordList all_broken,
                                        RecordList all_external, RecordList all_internal,
                                        const RunFacts& run);

// The report of the run in `results`, its lists read in place under their lock, which the whole
// write holds: only once no worker fills them any more.
std::optional<std::string> write_report(const std::string& output_path, const RunResults& results);

}  // namespace tarvilon
