#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

// The window's colours and fonts.
namespace tarvilon::theme {

inline const QColor C_WHITE{"#ffffff"};
inline const QColor C_BG{"#f9fafb"};
inline const QColor C_BORDER{"#e5e7eb"};
inline const QColor C_BORDER2{"#f3f4f6"};
inline const QColor C_BLUE{"#3051b4"};
inline const QColor C_BLUE_D{"#2440a0"};
inline const QColor C_ACCENT{"#3fa6fc"};
inline const QColor C_TEXT{"#111827"};
inline const QColor C_TEXT2{"#4b5563"};
inline const QColor C_TEXT3{"#9ca3af"};
inline const QColor C_GREEN{"#16a34a"};
inline const QColor C_RED{"#dc2626"};

// "Segoe UI" and "Consolas" where installed, else the nearest installed families, chosen
// once for the whole program.
QString ui_family();
QString log_family();

// A font of the interface family, or of the log family, at `points` points.
QFont ui_font(int points, bool bold = false);
QFont log_font(int points, bool bold = false);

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
