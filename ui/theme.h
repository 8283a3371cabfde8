#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

#include "results/palette.h"

class QWidget;

// The window's colours and fonts.
namespace tarvilon::theme {

inline QColor colour_of(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// The colours the log tags show in come from the palette the terminal shares; the others are
// the window's own.
inline const QColor C_WHITE{"#ffffff"};
inline const QColor C_BG{"#f9fafb"};
inline const QColor C_BORDER{"#e5e7eb"};
inline const QColor C_BORDER2{"#f3f4f6"};
inline const QColor C_BLUE = colour_of(palette::BLUE);
inline const QColor C_BLUE_D{"#2440a0"};
inline const QColor C_TEXT{"#111827"};
inline const QColor C_TEXT2{"#4b5563"};
inline const QColor C_GREEN = colour_of(palette::GREEN);  // the export button's hover
inline const QColor C_RED = colour_of(palette::RED);

// Text reads at 4.5:1 or more on both of the window's backgrounds, C_WHITE and C_BG (the WCAG
// measure for small text). The shared palette's green, light blue and grey read at 2.4 - 3.3:1
// there, so the window's text takes them darker, with the same hue and saturation: C_ACCENT and
// C_TEXT3 are those shades, and C_GREEN_TEXT is the green of text. A disabled button's caption
// keeps the light grey, C_TEXT_DISABLED, as controls keep their colours.
inline const QColor C_ACCENT{"#0374d3"};      // palette::ACCENT #3fa6fc darkened
inline const QColor C_TEXT3{"#6b7484"};       // palette::TEXT3 #9ca3af darkened
inline const QColor C_GREEN_TEXT{"#12853d"};  // palette::GREEN #16a34a darkened
inline const QColor C_TEXT_DISABLED = colour_of(palette::TEXT3);

// The colour text of the shared palette's `colour` shows in the window.
QColor text_colour_of(Rgb colour);

// "Segoe UI" and "Consolas" where installed, else the nearest installed families, chosen
// once for the whole program.
QString ui_family();
QString log_family();

// The interface's families as installed here, in the order of preference: Segoe UI, then
// families with Cyrillic letters; the system's own when none is. ui_family() is the first.
QStringList ui_families();

// Gives every widget that sets no font of its own, message boxes and dialogs above all, the
// interface's families at the platform's usual size. Without it Windows' dialog font, which
// Wine does not resolve, shows as a serif.
void use_ui_families_everywhere();

// A font of the interface family, or of the log family, at `points` points.
enum class Weight { normal, bold };
QFont ui_font(int points, Weight weight = Weight::normal);
QFont log_font(int points, Weight weight = Weight::normal);

// The style sheet of the window's right-click menus: C_TEXT on C_WHITE, the item under the
// pointer C_WHITE on C_BLUE, a 1-pixel border.
QString menu_style();

// Sets `role` to `colour` in the active, inactive and disabled groups alike.
void set_colour_in_all_groups(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// A rim is a frame whose background shows around the widget it holds: its colour is the frame's
// window colour.
QColor rim_colour(const QWidget* frame);
void set_rim_colour(QWidget* frame, const QColor& colour);

QFont FONT();       // Segoe UI, 10 points
QFont FONT_BOLD();  // Segoe UI, 10 points, bold
QFont FONT_LOG();   // Consolas, 9 points

}  // namespace tarvilon::theme
