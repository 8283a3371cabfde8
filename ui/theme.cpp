#include "theme.h"

#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

namespace tarvilon::theme {

namespace {

QString first_installed(const QStringList& wanted, QFontDatabase::SystemFont fallback) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) return family;
    }
    return QFontDatabase::systemFont(fallback).family();
}

}  // namespace

void set_colour_in_all_groups(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, colour);
    widget->setPalette(palette);
}

QColor rim_colour(const QWidget* frame) {
    return frame->palette().color(QPalette::Active, QPalette::Window);
}

void set_rim_colour(QWidget* frame, const QColor& colour) {
    set_colour_in_all_groups(frame, QPalette::Window, colour);
}

QString ui_family() {
    static const QString family = first_installed(
        {"Segoe UI", "Noto Sans", "DejaVu Sans", "Liberation Sans"}, QFontDatabase::GeneralFont);
    return family;
}

QString log_family() {
    static const QString family = first_installed(
        {"Consolas", "DejaVu Sans Mono", "Liberation Mono", "Noto Mono"}, QFontDatabase::FixedFont);
    return family;
}

QFont ui_font(int points, bool bold) {
    QFont font(ui_family(), points);
    font.setBold(bold);
    return font;
}

QFont log_font(int points, bool bold) {
    QFont font(log_family(), points);
    font.setBold(bold);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont FONT() { return ui_font(10); }
QFont FONT_BOLD() { return ui_font(10, true); }
QFont FONT_LOG() { return log_font(9); }

}  // namespace tarvilon::theme
