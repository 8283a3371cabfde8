// The report file is replaced whole or not at all, on every platform: a second export over the
// same file, folders and names in Cyrillic, paths that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "file_bytes.h"
#include "report_workbook.h"
#include "test_os.h"

namespace tarvilon {
namespace {

namespace fs = std::filesystem;

const std::string EARLIER = "an earlier report";

// A path inside the program is UTF-8.
std::string utf8_of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path path_of(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

class ReportReplaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        _folder = fs::temp_directory_path() /
                  ("report_replace_test." + std::to_string(testing::process_id()) + "." +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(_folder);
        fs::create_directories(_folder);
    }
    void TearDown() override { fs::remove_all(_folder); }

    std::optional<std::string> write(const fs::path& path) {
        return write_report(utf8_of(path), _broken, {}, {}, RunFacts{});
    }

    static void put(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string read(const fs::path& path) { return testing::file_bytes(path); }

    // Every name in `folder`, as UTF-8.
    static std::set<std::string> names(const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            out.insert(utf8_of(entry.path().filename()));
        return out;
    }

    static bool is_workbook(const std::string& bytes) { return bytes.starts_with("PK\x03\x04"); }

    fs::path _folder;
    std::vector<LinkRecord> _broken = {{"https://example.com", "https://example.com",
                                        "https://example.com/x", LinkKind::internal, 404, ""}};
};

TEST_F(ReportReplaceTest, ASecondExportReplacesTheFirstWhole) {
    const fs::path target = _folder / "report.xlsx";
    ASSERT_EQ(write(target), std::nullopt);
    const std::string first = read(target);
    ASSERT_TRUE(is_workbook(first));
    _broken.push_back(_broken.front());
    _broken.back().link = "https://example.com/second";
    ASSERT_EQ(write(target), std::nullopt);
    const std::string second = read(target);
    EXPECT_TRUE(is_workbook(second));
    EXPECT_NE(second, first);
    EXPECT_EQ(names(_folder), std::set<std::string>{"report.xlsx"});
}

// A run killed while it wrote (or a power cut) leaves its temporary file; the next export into
// the folder removes it once its process is gone, and nothing else.
TEST_F(ReportReplaceTest, TemporaryFilesOfGoneProcessesAreRemoved) {
    // Above any process number Linux gives, and not a multiple of 4 as Windows' all are.
    const std::string gone = "2147483646";
    const std::string own = std::to_string(testing::process_id());
    std::set<std::string> kept = {
        ".other.xlsx." + own + ".0.tmp",  // this process's own
        ".notes.tmp",                     // not of that form
        ".r.xlsx." + gone + ".x.tmp",
        "r.xlsx." + gone + ".0.tmp",
        ".r.xlsx." + gone + ".0.tmp.bak",
    };
    // Another process that is still there: init, which never ends (Wine has no such process).
    if (!testing::on_windows()) kept.insert(".other.xlsx.1.0.tmp");
    const std::set<std::string> removed = {
        ".report.xlsx." + gone + ".0.tmp",
        ".другой отчёт.xlsx." + gone + ".17.tmp",  // of another report in the same folder
    };
    for (const auto& set : {kept, removed})
        for (const std::string& name : set) put(_folder / path_of(name), "half a report");
    ASSERT_EQ(write(_folder / "report.xlsx"), std::nullopt);
    std::set<std::string> expected = kept;
    expected.insert("report.xlsx");
    EXPECT_EQ(names(_folder), expected);
}

TEST_F(ReportReplaceTest, AnyEarlierFileIsReplaced) {
    const fs::path target = _folder / "report.xlsx";
    put(target, EARLIER);
    ASSERT_EQ(write(target), std::nullopt);
    EXPECT_TRUE(is_workbook(read(target)));
    EXPECT_EQ(names(_folder), std::set<std::string>{"report.xlsx"});
}

TEST_F(ReportReplaceTest, CyrillicFoldersAndNames) {
    const fs::path folder = _folder / path_of("Отчёты");
    fs::create_directories(folder);
    for (const std::string name : {"отчёт.xlsx", "Битые ссылки (копия).xlsx"}) {
        const fs::path target = folder / path_of(name);
        ASSERT_EQ(write(target), std::nullopt) << name;
        ASSERT_EQ(write(target), std::nullopt) << name << ", the second time";
        EXPECT_TRUE(is_workbook(read(target))) << name;
    }
    EXPECT_EQ(names(folder), (std::set<std::string>{"отчёт.xlsx", "Битые ссылки (копия).xlsx"}));
}

TEST_F(ReportReplaceTest, UnwritablePathsNameThePathAndLeaveNothing) {
    put(_folder / "plain", EARLIER);
    fs::create_directory(_folder / "folder");
    for (const fs::path& target : {_folder / "missing" / "report.xlsx",
                                   _folder / "plain" / "report.xlsx", _folder / "folder"}) {
        const auto error = write(target);
        ASSERT_TRUE(error.has_value()) << target;
        EXPECT_NE(error->find(utf8_of(target)), std::string::npos) << *error;
    }
    EXPECT_EQ(names(_folder), (std::set<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(_folder / "folder"));
    EXPECT_EQ(read(_folder / "plain"), EARLIER);
}

}  // namespace
}  // namespace tarvilon
