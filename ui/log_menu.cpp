/*
 * Builds the log's context menu anew for each request and shows it without waiting for a choice.
 * The clicked point is turned into a text position, and from that into the address the link
 * entries act on; those entries are left out when the line has none. The other entries call the
 * log's own slots.
 */
#include "log_menu.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <optional>

#include "activity_log.h"
#include "log_addresses.h"
#include "theme.h"

namespace tarvilon {

using namespace theme;

namespace {

QString text_of(const char* text) { return QString::fromUtf8(text); }

// The address the menu acts on, as the line shows it.
std::optional<QString> address_of_line(ActivityLog& log, QPoint view_pos) {
    const QTextCursor at = log.cursorForPosition(view_pos);
    const QString line = at.block().text();
    const std::optional<TextSpan> span = address_for(line, at.positionInBlock());
    if (!span) return std::nullopt;
    // The span's end is exclusive, so 5 to 20 gives 15 characters from index 5.
    return line.mid(span->start, span->end - span->start);
}

}  // namespace

QMenu* show_log_menu(ActivityLog& log, QPoint view_pos, QPoint global_pos) {
    auto* menu = new QMenu(log.window());
    // The returned pointer is good only until the menu closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu->setFont(FONT());
    menu->setStyleSheet(menu_style());

    QAction* copy = menu->addAction(text_of(LOG_MENU_COPY), &log, &ActivityLog::copy);
    // Settled once, from the selection at the moment the menu opens.
    copy->setEnabled(log.textCursor().hasSelection());
    if (const std::optional<QString> address = address_of_line(log, view_pos)) {
        // The address is captured by value because the log can change while the menu is open. With
        // the log as context object, the action does nothing once the log is gone.
        menu->addAction(text_of(LOG_MENU_COPY_LINK), &log, [address = *address] {
            if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(address);
        });
        menu->addAction(text_of(LOG_MENU_OPEN_LINK), &log,
                        [address = *address] { QDesktopServices::openUrl(QUrl(address)); });
    }
    menu->addSeparator();
    menu->addAction(text_of(LOG_MENU_SELECT_ALL), &log, &ActivityLog::selectAll);
    menu->addAction(text_of(LOG_MENU_FIND), &log, &ActivityLog::open_find_bar);
    menu->popup(global_pos);
    return menu;
}

}  // namespace tarvilon
