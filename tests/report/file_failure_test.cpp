// The reasons a failed write gives: Russian for the usual causes, the system's words after it.
#include "file_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tarvilon {
namespace {

TEST(FileFailureTest, UsualErrnoValuesAreToldInRussianBeforeTheSystemWords) {
    const struct {
        int error;
        const char* reason;  // none: the system's words alone
    } cases[] = {
        {EROFS, "Диск защищён от записи"},
        {EACCES, "Нет прав на запись"},
        {EPERM, "Нет прав на запись"},
        {ENOSPC, "Недостаточно места на диске"},
        {ENAMETOOLONG, "Слишком длинное имя или путь"},
        {ENOENT, "Папка не найдена"},
        {ENOTDIR, "В пути есть файл вместо папки"},
        {EBUSY, "Файл открыт в другой программе"},
        {EIO, nullptr},
        {EISDIR, nullptr},
        {EEXIST, nullptr},
    };
    for (const auto& c : cases) {
        const std::string words = std::strerror(c.error);
        const std::string expected = c.reason ? std::string(c.reason) + " (" + words + ")" : words;
        EXPECT_EQ(errno_text(c.error), expected) << words;
    }
}

TEST(FileFailureTest, ReasonWithoutSystemWordsStandsAlone) {
    EXPECT_EQ(explained(FileFailure::disk_full, ""), "Недостаточно места на диске");
    EXPECT_EQ(explained(FileFailure::other, "Something"), "Something");
    EXPECT_EQ(failure_reason(FileFailure::other), "");
}

}  // namespace
}  // namespace tarvilon
