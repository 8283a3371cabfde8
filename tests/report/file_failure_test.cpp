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
        const char* reason;
    } cases[] = {
        {EROFS, "Диск защищён от записи"},
        {EACCES, "Нет прав на запись"},
        {EPERM, "Нет прав на запись"},
        {ENOSPC, "Недостаточно места на диске"},
        {ENAMETOOLONG, "Слишком длинное имя или путь"},
        {ENOENT, "Папка не найдена"},
        {ENOTDIR, "В пути есть файл вместо папки"},
        {EBUSY, "Файл открыт в другой программе"},
        {EISDIR, "Указана папка, а не файл"},
        {EFBIG, "Файл больше допустимого размера"},
        // Any other cause is still told in Russian first.
        {EIO, "Ошибка записи"},
        {EEXIST, "Ошибка записи"},
    };
    for (const auto& c : cases) {
        const std::string words = std::strerror(c.error);
        EXPECT_EQ(errno_text(c.error), std::string(c.reason) + " (" + words + ")") << words;
    }
}

TEST(FileFailureTest, ReasonWithoutSystemWordsStandsAlone) {
    EXPECT_EQ(explained(FileFailure::disk_full, ""), "Недостаточно места на диске");
    EXPECT_EQ(explained(FileFailure::other, "Something"), "Ошибка записи (Something)");
    EXPECT_EQ(failure_reason(FileFailure::other), "Ошибка записи");
}

}  // namespace
}  // namespace tarvilon
