// The report file is replaced whole or not at all: permissions, links and limits of POSIX systems.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
    // Told in Russian first, the system's words after it.
    EXPECT_EQ(write(_folder / "folder"), (_folder / "folder").string() +
                                             ": Указана папка, а не файл (" +
                                             std::strerror(EISDIR) + ")");
    EXPECT_EQ(names(), (std::set<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(_folder / "folder"));
    EXPECT_EQ(read(_folder / "plain"), EARLIER);
}

// Runs `write` in a child process whose standard error goes to a file, after `prepare`; gives
// the message and what the child wrote on its standard error. The child's exit status tells
// whether `prepare` could be done: 3 when not.
struct ChildWrite {
    int exit_status = -1;
    std::string message;
    std::string error_stream;
};
ChildWrite write_in_child(const fs::path& folder, const std::function<bool()>& prepare,
                          const std::function<std::optional<std::string>()>& write) {
    const fs::path message_file = folder.parent_path() / (folder.filename().string() + ".message");
    const fs::path stream_file = folder.parent_path() / (folder.filename().string() + ".stderr");
    const pid_t child = fork();
    if (child == 0) {
        const int stream = open(stream_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (stream < 0 || dup2(stream, STDERR_FILENO) < 0) _exit(4);
        if (!prepare()) _exit(3);
        const std::optional<std::string> error = write();
        std::ofstream(message_file) << error.value_or("");
        _exit(0);
    }
    ChildWrite result;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    result.message = testing::file_bytes(message_file);
    result.error_stream = testing::file_bytes(stream_file);
    fs::remove(message_file);
    fs::remove(stream_file);
    return result;
}

// A full disk, or a file-size limit (which stops even root), makes the writer itself fail
// half-way: the message is the file's path and the reason in Russian with the system's words,
// and the writer's own English lines stay off the standard error stream.
TEST_F(ReportFileTest, WriterFailingOnAFullDiskIsToldInRussianAlone) {
    for (int i = 0; i < 300; ++i) {
        _broken.push_back({"https://example.com", "https://example.com/p" + std::to_string(i),
                           "https://example.com/x" + std::to_string(i), LinkKind::internal, 404,
                           ""});
    }
    const fs::path target = _folder / "report.xlsx";
    const ChildWrite limited = write_in_child(
        _folder,
        [] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            return setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&] { return write(target); });
    ASSERT_EQ(limited.exit_status, 0);
    EXPECT_EQ(limited.message,
              target.string() + ": Файл больше допустимого размера (" + std::strerror(EFBIG) + ")");
    EXPECT_EQ(limited.error_stream, "");
    EXPECT_FALSE(fs::exists(target));

#ifdef __linux__
    // A real full disk: a tiny file system in a mount namespace of the child's own, where the
    // system allows one (root, or a user namespace).
    const fs::path small = _folder / "small";
    fs::create_directory(small);
    const ChildWrite full = write_in_child(
        _folder,
        [&] {
            if (unshare(CLONE_NEWNS) != 0) return false;
            if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
            return mount("tarvilon-test", small.c_str(), "tmpfs", 0, "size=4k") == 0;
        },
        [&] { return write(small / "report.xlsx"); });
    if (full.exit_status == 3) GTEST_SKIP() << "no file system of its own for the test";
    ASSERT_EQ(full.exit_status, 0);
    EXPECT_EQ(full.message, (small / "report.xlsx").string() + ": Недостаточно места на диске (" +
                                std::strerror(ENOSPC) + ")");
    EXPECT_EQ(full.error_stream, "");
#endif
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
