// Lists longer than a sheet, on sheets of a few rows: the rows that fit, then one merged row
// telling how many were left out, outside the filter; the summary counts every record. Read
// back with openpyxl. (check_overflow.py does the same once at the real million rows.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "report_workbook.h"
#include "test_os.h"

namespace tarvilon {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t CAP = 6;  // rows of every sheet: the summary has room for 4, the rest 5

// 05.03.2024 14:07 UTC.
constexpr std::chrono::seconds BUILT_AT{1709647620};

// `n` in decimal, with zeros in front up to `width` digits, so that text order is number order.
std::string padded(std::size_t n, std::size_t width) {
    std::string digits = std::to_string(n);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string numbered(const char* prefix, std::size_t i) { return prefix + padded(i, 3); }

std::string site_name(std::size_t k) { return "http://s" + padded(k, 2) + ".example"; }

// Result lists whose every order (list, code-point, rank) is the order they are made in:
// broken records spread over `sites` sites in blocks, internal and external ones on the first
// site, external ones over `external_addresses` addresses in turn.
struct Lists {
    std::vector<LinkRecord> broken, internal, external;
};

struct Shape {
    std::size_t sites = 1, broken = 0, internal = 0, external = 0, external_addresses = 0;
};

Lists make_lists(const Shape& shape) {
    Lists lists;
    for (std::size_t i = 0; i < shape.broken; ++i) {
        const std::string site = site_name(i * shape.sites / shape.broken);
        lists.broken.push_back(
            {site, site + "/", site + numbered("/b", i), LinkKind::internal, 404, ""});
    }
    const std::string first = site_name(0);
    for (std::size_t i = 0; i < shape.internal; ++i) {
        lists.internal.push_back(
            {first, first + "/", first + numbered("/i", i), LinkKind::internal, 200, ""});
    }
    for (std::size_t i = 0; i < shape.external; ++i) {
        lists.external.push_back(
            {first, first + "/",
             numbered("http://x.example/e",
                      shape.external_addresses ? i % shape.external_addresses : i),
             LinkKind::external, 200, ""});
    }
    return lists;
}

// What one sheet is expected to show below its header rows.
struct Fit {
    std::size_t shown = 0;
    std::size_t left_out = 0;
};

struct Case {
    const char* name;
    Shape shape;
    Fit summary, all_links, broken, external;
};

// The workbook as openpyxl reads it back: per sheet, its filter, merged ranges and rows.
struct Sheet {
    std::string filter;
    std::vector<std::string> merged;
    std::vector<std::vector<std::string>> rows;
    std::map<std::string, std::string> links;  // cell -> hyperlink target
};

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> parts;
    std::istringstream stream(line);
    for (std::string part; std::getline(stream, part, '\t');) parts.push_back(part);
    if (!line.empty() && line.back() == '\t') parts.emplace_back();
    return parts;
}

using Workbook = std::map<std::string, Sheet>;

// The workbooks at `paths`, in that order, read in one run of the reader.
std::vector<Workbook> read_back(const std::vector<std::string>& paths) {
    std::vector<std::string> argv = {TARVILON_PYTHON, TARVILON_READ_SHEETS};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const testing::ChildRun read = testing::run_child(argv);
    EXPECT_EQ(read.exit_code, 0) << "openpyxl could not read the workbooks: " << read.err;
    std::vector<Workbook> books;
    for (const std::string& line : read.out_lines()) {
        std::vector<std::string> parts = split(line);
        if (parts.size() == 2 && parts[0] == "workbook") {
            books.emplace_back();
            continue;
        }
        if (parts.size() < 3 || books.empty()) {
            ADD_FAILURE() << "unexpected line from the reader: " << line;
            continue;
        }
        Sheet& sheet = books.back()[parts[0]];
        if (parts[1] == "filter") {
            sheet.filter = parts[2];
        } else if (parts[1] == "merged") {
            sheet.merged.push_back(parts[2]);
        } else if (parts[1] == "link" && parts.size() == 4) {
            sheet.links[parts[2]] = parts[3];
        } else {
            sheet.rows.emplace_back(parts.begin() + 2, parts.end());
        }
    }
    EXPECT_EQ(books.size(), paths.size());
    books.resize(paths.size());
    return books;
}

std::string note(std::size_t left_out) {
    return "Не показано строк: " + std::to_string(left_out) + " — лист вмещает не более " +
           std::to_string(CAP) + " строк";
}

using Rows = std::vector<std::vector<std::string>>;

// The sheet shows `want.shown` rows below its `header_rows`, the cells from `first_column` on
// being those of `rows` from the first on; then, when rows were left out, the note across all
// columns up to `last_column`, merged and below the filter's range.
void expect_fit(const Sheet& sheet, const char* name, std::size_t header_rows, char last_column,
                std::size_t first_column, const Rows& rows, const Fit& want,
                std::vector<std::string> other_merged = {}) {
    SCOPED_TRACE(name);
    const std::size_t body = sheet.rows.size() - std::min(sheet.rows.size(), header_rows);
    ASSERT_EQ(body, want.shown + (want.left_out ? 1 : 0));
    ASSERT_LE(want.shown, rows.size());
    for (std::size_t i = 0; i < want.shown; ++i) {
        const std::vector<std::string>& row = sheet.rows[header_rows + i];
        ASSERT_GE(row.size(), first_column + rows[i].size());
        const std::vector<std::string> cells(
            row.begin() + static_cast<long>(first_column),
            row.begin() + static_cast<long>(first_column + rows[i].size()));
        EXPECT_EQ(cells, rows[i]) << "row " << header_rows + i + 1;
    }
    // The summary, with its title row above the headers, has no filter.
    const std::string last_data_row = std::to_string(header_rows + want.shown);
    EXPECT_EQ(sheet.filter,
              header_rows == 1 ? std::string("A1:") + last_column + last_data_row : "");
    if (want.left_out) {
        const std::string row = std::to_string(sheet.rows.size());
        const std::vector<std::string>& last = sheet.rows.back();
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last[0], note(want.left_out));
        for (std::size_t col = 1; col < last.size(); ++col) EXPECT_EQ(last[col], "") << col;
        other_merged.push_back("A" + row + ":" + last_column + row);
    }
    EXPECT_EQ(sheet.merged, other_merged);
}

class ReportRowCapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        _folder = fs::temp_directory_path() /
                  ("report_row_cap_test." + std::to_string(testing::process_id()));
        fs::remove_all(_folder);
        fs::create_directories(_folder);
    }
    void TearDown() override { fs::remove_all(_folder); }

    fs::path _folder;
};

TEST_F(ReportRowCapTest, ListsLongerThanTheSheetEndInANote) {
    // Each sheet with its room exactly filled, one row over (the note takes the last row, so two
    // are left out) and far over.
    const std::vector<Case> cases = {
        {"all links fill the sheet", {1, 2, 1, 2}, {1, 0}, {5, 0}, {2, 0}, {2, 0}},
        {"all links one over", {1, 2, 2, 2}, {1, 0}, {4, 2}, {2, 0}, {2, 0}},
        {"all links far over", {1, 0, 40, 0}, {0, 0}, {4, 36}, {0, 0}, {0, 0}},
        {"broken fill the sheet", {1, 5}, {1, 0}, {5, 0}, {5, 0}, {0, 0}},
        {"broken one over", {1, 6}, {1, 0}, {4, 2}, {4, 2}, {0, 0}},
        {"broken far over", {1, 100}, {1, 0}, {4, 96}, {4, 96}, {0, 0}},
        {"external fill the sheet", {1, 0, 0, 5}, {1, 0}, {5, 0}, {0, 0}, {5, 0}},
        {"external one over", {1, 0, 0, 6}, {1, 0}, {4, 2}, {0, 0}, {4, 2}},
        {"external far over, three addresses", {1, 0, 0, 30, 3}, {1, 0}, {3, 0}, {0, 0}, {4, 26}},
        {"sites fill the summary", {4, 4}, {4, 0}, {4, 0}, {4, 0}, {0, 0}},
        {"sites one over", {5, 5}, {3, 2}, {5, 0}, {5, 0}, {0, 0}},
        {"sites far over", {20, 20, 0, 1}, {3, 17}, {4, 17}, {4, 16}, {1, 0}},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        const Lists lists = make_lists(c.shape);
        paths.push_back((_folder / (std::to_string(paths.size()) + ".xlsx")).string());
        ASSERT_EQ(write_report(paths.back(), lists.broken, lists.external, lists.internal,
                               RunFacts{}, std::chrono::system_clock::time_point(BUILT_AT), {CAP}),
                  std::nullopt)
            << c.name;
    }
    // openpyxl is this machine's; a Windows build's workbooks are read back by check_report.py,
    // which runs the fixture under Wine.
    if (testing::on_windows()) GTEST_SKIP() << "written only: no openpyxl under Wine";
    const std::vector<Workbook> books = read_back(paths);

    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        const Lists lists = make_lists(c.shape);
        const Workbook& sheets = books[n];
        ASSERT_EQ(sheets.size(), 4u);

        // Every count from the whole lists, however few rows the other sheets show.
        Rows summary;
        for (std::size_t k = 0; k < c.shape.sites; ++k) {
            std::size_t broken = 0;
            for (const auto& record : lists.broken) broken += record.site == site_name(k);
            const std::size_t external = k == 0 ? c.shape.external : 0;
            const std::size_t unique_external =
                k == 0 && c.shape.external_addresses ? c.shape.external_addresses : external;
            if (broken + external == 0) continue;
            summary.push_back({site_name(k), std::to_string(broken), std::to_string(broken),
                               std::to_string(external), std::to_string(unique_external)});
        }
        expect_fit(sheets.at("Сводка"), "Сводка", 2, 'E', 0, summary, c.summary, {"A1:E1"});

        Rows links, broken, external;
        std::set<std::string> seen;
        for (const auto& record : lists.broken) broken.push_back({record.link});
        for (const auto& record : lists.external) external.push_back({record.link});
        links = broken;
        for (const auto& record : lists.internal) links.push_back({record.link});
        for (const auto& record : lists.external)
            if (seen.insert(record.link).second) links.push_back({record.link});
        expect_fit(sheets.at("Все ссылки"), "Все ссылки", 1, 'H', 1, links, c.all_links);
        expect_fit(sheets.at("Битые ссылки"), "Битые ссылки", 1, 'I', 2, broken, c.broken);
        expect_fit(sheets.at("Внешние ссылки"), "Внешние ссылки", 1, 'I', 2, external, c.external);
    }
}

// Past the most hyperlinks a sheet holds, addresses are plain text: the cells are filled left
// to right, row by row, until the cap, and each sheet counts its own.
TEST_F(ReportRowCapTest, HyperlinksStopAtTheSheetsCap) {
    constexpr std::size_t LINK_CAP = 4;
    static_assert(LINK_CAP < REPORT_SHEET_LINKS);
    const Lists lists = make_lists({1, 3, 2, 0});
    const std::string path = (_folder / "links.xlsx").string();
    ASSERT_EQ(
        write_report(path, lists.broken, lists.external, lists.internal, RunFacts{},
                     std::chrono::system_clock::time_point(BUILT_AT), {SHEET_MAX_ROWS, LINK_CAP}),
        std::nullopt);
    if (testing::on_windows()) GTEST_SKIP() << "written only: no openpyxl under Wine";
    const Workbook sheets = read_back({path}).at(0);

    const std::string site = site_name(0);
    const std::map<std::string, std::string> summary = {{"A3", site}};
    EXPECT_EQ(sheets.at("Сводка").links, summary);
    // Five addresses in B2 to B6: the first four are links, the last is text.
    std::map<std::string, std::string> all_links;
    for (int row = 2; row <= 5; ++row) {
        all_links["B" + std::to_string(row)] = sheets.at("Все ссылки").rows.at(row - 1).at(1);
    }
    EXPECT_EQ(sheets.at("Все ссылки").links, all_links);
    EXPECT_EQ(sheets.at("Все ссылки").rows.at(5).at(1), site + "/i001");
    // Two addresses a row, the page and the link (the site, the same in every row, is text):
    // rows 2 and 3, then none.
    const std::map<std::string, std::string> broken = {
        {"B2", site + "/"}, {"C2", site + "/b000"}, {"B3", site + "/"}, {"C3", site + "/b001"}};
    EXPECT_EQ(sheets.at("Битые ссылки").links, broken);
    EXPECT_EQ(sheets.at("Битые ссылки").rows.at(3).at(2), site + "/b002");
}

}  // namespace
}  // namespace tarvilon
