/*
 * Resolves the window's fonts and fits shared colours to its text, menus and palettes. Font
 * look-ups go through installed_of, whose result is never empty; the interface and log families
 * are found on first use and kept in function-local statics, so the first call must come after the
 * application object exists, and fonts installed later go unnoticed.
 */
#include "theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

namespace tarvilon::theme {

namespace {

// Wine has Tahoma; Arial stands on every Windows.
const QStringList UI_FAMILY_CHOICES = {"Segoe UI",        "Noto Sans", "DejaVu Sans",
                                       "Liberation Sans", "Tahoma",    "Arial"};

// Keeps the order of `wanted`, not of the system's list: with just Arial and Tahoma present, the
// interface list becomes Tahoma, Arial. The fallback fills an otherwise empty result, because
// callers take front() without a check.
QStringList installed_of(const QStringList& wanted, QFontDatabase::SystemFont fallback) {
    const QStringList installed = QFontDatabase::families();
    QStringList found;
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) found << family;
    }
    if (found.isEmpty()) found << QFontDatabase::systemFont(fallback).family();
    return found;
}

QString first_installed(const QStringList& wanted, QFontDatabase::SystemFont fallback) {
    return installed_of(wanted, fallback).front();
}

}  // namespace

QColor text_colour_of(Rgb colour) {
    const auto is = [&](Rgb other) {
        return colour.red == other.red && colour.green == other.green && colour.blue == other.blue;
    };
    // Matching is by value: these three get the darker shades made for text, and any other colour
    // passes through unchanged.
    if (is(palette::GREEN)) return C_GREEN_TEXT;
    if (is(palette::ACCENT)) return C_ACCENT;
    if (is(palette::TEXT3)) return C_TEXT3;
    return colour_of(colour);
}

QString menu_style() {
    // The arg() overload with several strings replaces the markers in one pass, and a marker may
    // recur: %1 is white both as the menu's background and as the selected item's text.
    return QStringLiteral(
               "QMenu { background: %1; color: %2; border: 1px solid %3; }"
               "QMenu::item { padding: 4px 24px 4px 12px; }"
               "QMenu::item:selected { background: %4; color: %1; }"
               "QMenu::item:disabled { color: %5; }"
               "QMenu::separator { height: 1px; background: %3; margin: 3px 0; }")
        .arg(C_WHITE.name(), C_TEXT.name(), C_BORDER.name(), C_BLUE.name(), C_TEXT_DISABLED.name());
}

// Without the Inactive group the widget would change colour when its window loses activation.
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

QStringList ui_families() {
    static const QStringList families = installed_of(UI_FAMILY_CHOICES, QFontDatabase::GeneralFont);
    return families;
}

QString ui_family() { return ui_families().front(); }

void use_ui_families_everywhere() {
    QFont font = QApplication::font();
    font.setFamilies(ui_families());
    // Without a class name this also replaces the platform's fonts for message boxes, menus
    // and the other kinds it names.
    QApplication::setFont(font);
}

QString log_family() {
    static const QString family = first_installed(
        {"Consolas", "DejaVu Sans Mono", "Liberation Mono", "Noto Mono"}, QFontDatabase::FixedFont);
    return family;
}

QFont ui_font(int points, Weight weight) {
    QFont font(ui_family(), points);
    font.setBold(weight == Weight::bold);
    return font;
}

QFont log_font(int points, Weight weight) {
    QFont font(log_family(), points);
    font.setBold(weight == Weight::bold);
    // The hint steers Qt to another monospaced font should the family not be matched.
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont FONT() { return ui_font(10); }
QFont FONT_BOLD() { return ui_font(10, Weight::bold); }
QFont FONT_LOG() { return log_font(9); }

}  // namespace tarvilon::theme
