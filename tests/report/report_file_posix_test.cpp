// The report file is replaced whole or not at all: permissions, links and limits of POSIX systems.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "file_bytes.h"
#include "report_workbook.h"

namespace tarvilon {
namespace {

namespace fs = std::filesystem;

const std::string EARLIER = "an earlier report";

class ReportFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "report_file_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
    }
    void TearDown() override {
        fs::permissions(_folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(_folder);
    }

    std::optional<std::string> write(const fs::path& path) {
        return write_report(path.string(), _broken, {}, {}, RunFacts{});
    }

    static void put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    static std::string read(const fs::path& path) { return testing::file_bytes(path); }

    static mode_t mode_of(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(_folder)) {
            out.insert(entry.path().filename().string());
        }
        return out;
    }

    fs::path _folder;
    std::vector<LinkRecord> _broken = {{"https://example.com", "https://example.com",
                                        "https://example.com/x", LinkKind::internal, 404, ""}};
};

TEST_F(ReportFileTest, ANewFileGetsTheUsualPermissions) {
    const fs::path target = _folder / "report.xlsx";
    ASSERT_EQ(write(target), std::nullopt);
    EXPECT_EQ(read(target).substr(0, 2), "PK");
    EXPECT_EQ(names(), std::set<std::string>{"report.xlsx"});
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mode_of(target), 0666 & ~mask);
}

// The new file keeps the earlier one's permissions, however far they are from the usual ones.
TEST_F(ReportFileTest, ReplacesAnEarlierFileWholeKeepingItsPermissions) {
    const fs::path target = _folder / "report.xlsx";
    for (const mode_t mode : {0600, 0640, 0604, 0444, 02770}) {
        put(target, EARLIER);
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        ASSERT_EQ(mode_of(target), mode);
        ASSERT_EQ(write(target), std::nullopt) << std::oct << mode;
        EXPECT_EQ(read(target).substr(0, 2), "PK") << std::oct << mode;
        EXPECT_EQ(mode_of(target), mode) << std::oct << mode;
        EXPECT_EQ(names(), std::set<std::string>{"report.xlsx"});
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    }
}

TEST_F(ReportFileTest, WritesThroughASymbolicLink) {
    const fs::path real = _folder / "real.xlsx";
    put(real, EARLIER);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    fs::create_symlink(real, _folder / "link.xlsx");
    ASSERT_EQ(write(_folder / "link.xlsx"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(_folder / "link.xlsx"));
    EXPECT_EQ(read(real).substr(0, 2), "PK");
    EXPECT_EQ(mode_of(real), 0640);
    EXPECT_EQ(names(), (std::set<std::string>{"link.xlsx", "real.xlsx"}));
}

// A link to where nothing is yet makes the report there, the link staying a link: relative links
// count from the link's own folder, not from the working folder, and chains are followed.
TEST_F(ReportFileTest, WritesThroughALinkToNothingYet) {
    fs::create_directories(_folder / "links");
    fs::create_directories(_folder / "out");
    fs::create_symlink("../out/relative.xlsx", _folder / "links" / "relative.xlsx");
    fs::create_symlink(_folder / "out" / "absolute.xlsx", _folder / "links" / "absolute.xlsx");
    fs::create_symlink("second", _folder / "links" / "first");
    fs::create_symlink("../out/chained.xlsx", _folder / "links" / "second");
    for (const char* name : {"relative.xlsx", "absolute.xlsx", "first"}) {
        ASSERT_EQ(write(_folder / "links" / name), std::nullopt) << name;
    }
    for (const char* name : {"relative.xlsx", "absolute.xlsx", "first", "second"}) {
        EXPECT_TRUE(fs::is_symlink(_folder / "links" / name)) << name;
    }
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(_folder / "out")) {
        written.insert(entry.path().filename().string());
        EXPECT_EQ(read(entry.path()).substr(0, 2), "PK") << entry.path();
    }
    EXPECT_EQ(written, (std::set<std::string>{"absolute.xlsx", "chained.xlsx", "relative.xlsx"}));

    // Pointing into a missing folder: the system's reason, and the link is left alone.
    fs::create_symlink("../nowhere/report.xlsx", _folder / "links" / "missing");
    const auto error = write(_folder / "links" / "missing");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(std::strerror(ENOENT)), std::string::npos) << *error;
    EXPECT_TRUE(fs::is_symlink(_folder / "links" / "missing"));
}

// Each failing path gives the system's reason and creates nothing.
TEST_F(ReportFileTest, UnwritablePathsGiveTheSystemReason) {
    put(_folder / "plain", EARLIER);
    fs::create_directory(_folder / "folder");
    const struct {
        fs::path target;
        int error;
    } cases[] = {
        {_folder / "missing" / "report.xlsx", ENOENT},
        {_folder / "plain" / "report.xlsx", ENOTDIR},
        {_folder / "folder", EISDIR},  // fails only at the final rename
    };
    for (const auto& c : cases) {
        const auto error = write(c.target);
        ASSERT_TRUE(error.has_value()) << c.target;
        EXPECT_NE(error->find(std::strerror(c.error)), std::string::npos) << *error;
        EXPECT_NE(error->find(c.target.string()), std::string::npos) << *error;
    }
    EXPECT_EQ(names(), (std::set<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(_folder / "folder"));
    EXPECT_EQ(read(_folder / "plain"), EARLIER);
}

// A file-size limit makes the writer itself fail half-way, even for root; its message names the
// file, as the failures around it do.
TEST_F(ReportFileTest, FailedWriteKeepsTheEarlierFile) {
    const fs::path target = _folder / "report.xlsx";
    put(target, EARLIER);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto error = write(target);
        if (!error || error->empty()) _exit(1);
        _exit(error->starts_with(target.string() + ": ") ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "the write did not report its failure";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the failure does not begin with the file's path";
    EXPECT_EQ(read(target), EARLIER);
    EXPECT_EQ(names(), std::set<std::string>{"report.xlsx"});
}

TEST_F(ReportFileTest, ReadOnlyFolderKeepsTheEarlierFile) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    const fs::path target = _folder / "report.xlsx";
    put(target, EARLIER);
    fs::permissions(_folder,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto error = write(target);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(std::strerror(EACCES)), std::string::npos) << *error;
    EXPECT_EQ(read(target), EARLIER);
    EXPECT_EQ(names(), std::set<std::string>{"report.xlsx"});
}

}  // namespace
}  // namespace tarvilon
