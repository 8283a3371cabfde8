/*
 * Turns an errno value into one of a small set of causes and words it in Russian, with the
 * system's own text in parentheses. errno_text runs the whole path: failure_of_errno picks the
 * cause, strerror supplies the system's words and explained joins the two. Codes from another
 * source can take the last step alone, as the Windows code does with causes it has sorted itself.
 */
#include "file_failure.h"

#include <cerrno>
#include <cstring>

namespace tarvilon {

std::string_view failure_reason(FileFailure failure) {
    switch (failure) {
        case FileFailure::read_only:
            return "Диск защищён от записи";
        case FileFailure::no_permission:
            return "Нет прав на запись";
        case FileFailure::disk_full:
            return "Недостаточно места на диске";
        case FileFailure::name_too_long:
            return "Слишком длинное имя или путь";
        case FileFailure::folder_missing:
            return "Папка не найдена";
        case FileFailure::not_a_folder:
            return "В пути есть файл вместо папки";
        case FileFailure::in_use:
            return "Файл открыт в другой программе";
        case FileFailure::is_folder:
            return "Указана папка, а не файл";
        case FileFailure::too_large:
            return "Файл больше допустимого размера";
        // Leaves the switch, so `other` and a value outside the enumeration share the general
        // wording below.
        case FileFailure::other:
            break;
    }
    return "Ошибка записи";
}

std::string explained(FileFailure failure, std::string_view system_words) {
    std::string text(failure_reason(failure));
    if (!system_words.empty()) {
        text += " (";
        text += system_words;
        text += ")";
    }
    return text;
}

FileFailure failure_of_errno(int error) {
    switch (error) {
        case EROFS:
            return FileFailure::read_only;
        case EACCES:
        case EPERM:
            return FileFailure::no_permission;
        case ENOSPC:
#ifdef EDQUOT
        // A used-up quota reads as a full disk; the guard is for C runtimes that do not define
        // EDQUOT.
        case EDQUOT:
#endif
            return FileFailure::disk_full;
        case ENAMETOOLONG:
            return FileFailure::name_too_long;
        // A file about to be created need not exist, so ENOENT is put down to its folder.
        case ENOENT:
            return FileFailure::folder_missing;
        case ENOTDIR:
            return FileFailure::not_a_folder;
        case EISDIR:
            return FileFailure::is_folder;
        case EFBIG:
            return FileFailure::too_large;
        case EBUSY:
#ifdef ETXTBSY
        case ETXTBSY:
#endif
            return FileFailure::in_use;
        default:
            return FileFailure::other;
    }
}

std::string errno_text(int error) {
    return explained(failure_of_errno(error), std::strerror(error));
}

}  // namespace tarvilon
