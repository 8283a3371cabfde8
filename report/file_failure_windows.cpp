// The system's error codes on Windows, worded by the system.
#include <windows.h>

#include "base/wide_text.h"
#include "file_failure.h"

namespace tarvilon {

namespace {

FileFailure failure_of_system_error(DWORD error) {
    switch (error) {
        case ERROR_WRITE_PROTECT:
            return FileFailure::read_only;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return FileFailure::no_permission;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileFailure::disk_full;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return FileFailure::name_too_long;
        case ERROR_PATH_NOT_FOUND:
            return FileFailure::folder_missing;
        case ERROR_DIRECTORY:
            return FileFailure::not_a_folder;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return FileFailure::in_use;
        default:
            return FileFailure::other;
    }
}

// The system's own wording in `language`, without the line end; empty when it has none.
std::string system_words(DWORD error, DWORD language) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? utf8(std::wstring_view(text, length)) : std::string();
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace

// The Russian reason is followed by the system's English words where the system has them, so
// a Russian system does not say the same thing twice.
std::string system_error_text(unsigned long error) {
    const auto code = static_cast<DWORD>(error);
    const FileFailure failure = failure_of_system_error(code);
    std::string words = system_words(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (words.empty()) words = system_words(code, 0);
    if (words.empty()) words = "ошибка " + std::to_string(code);
    return explained(failure, words);
}

}  // namespace tarvilon
