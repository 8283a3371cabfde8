// The system's error codes on Windows: the usual causes in Russian, then the system's words.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "file_failure.h"

namespace tarvilon {
namespace {

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

TEST(FileFailureWindowsTest, UsualCodesAreToldInRussianBeforeTheSystemWords) {
    const struct {
        DWORD error;
        const char* reason;
    } cases[] = {
        {ERROR_WRITE_PROTECT, "Диск защищён от записи ("},
        {ERROR_ACCESS_DENIED, "Нет прав на запись ("},
        {ERROR_DISK_FULL, "Недостаточно места на диске ("},
        {ERROR_HANDLE_DISK_FULL, "Недостаточно места на диске ("},
        {ERROR_FILENAME_EXCED_RANGE, "Слишком длинное имя или путь ("},
        {ERROR_PATH_NOT_FOUND, "Папка не найдена ("},
        {ERROR_SHARING_VIOLATION, "Файл открыт в другой программе ("},
    };
    for (const auto& c : cases) {
        const std::string text = system_error_text(c.error);
        EXPECT_TRUE(starts_with(text, c.reason)) << text;
        EXPECT_EQ(text.back(), ')') << text;
        EXPECT_GT(text.size(), std::string(c.reason).size() + 1) << text;
    }
}

TEST(FileFailureWindowsTest, OtherCodesAreAFailedWriteWithTheSystemWords) {
    const std::string text = system_error_text(ERROR_INVALID_FUNCTION);
    EXPECT_TRUE(starts_with(text, "Ошибка записи (")) << text;
    EXPECT_EQ(text.back(), ')') << text;
    EXPECT_EQ(text.find(".)"), std::string::npos) << text;
}

}  // namespace
}  // namespace tarvilon
