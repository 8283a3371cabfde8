#pragma once

#include <QPoint>

class QMenu;

namespace tarvilon {

class ActivityLog;

inline constexpr const char* LOG_MENU_COPY = "Копировать";
inline constexpr const char* LOG_MENU_COPY_LINK = "Копировать ссылку";
inline constexpr const char* LOG_MENU_OPEN_LINK = "Открыть в браузере";
inline constexpr const char* LOG_MENU_SELECT_ALL = "Выделить всё";
inline constexpr const char* LOG_MENU_FIND = "Найти…";

// The log's right-click menu for the line at `view_pos` (in the log's viewport), shown at
// `global_pos`: copy the selection; on a line that holds an address, copy that address or
// open it in the desktop's browser (the one under the pointer, else the line's first); select
// all; find. Deletes itself when closed.
QMenu* show_log_menu(ActivityLog& log, QPoint view_pos, QPoint global_pos);

}  // namespace tarvilon
