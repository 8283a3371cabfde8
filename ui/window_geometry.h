#pragma once

#include <QSize>

namespace tarvilon {

// Room left around the window for the desktop's frame: borders and title bar.
inline constexpr QSize WINDOW_FRAME_ALLOWANCE{16, 48};

// `wanted` (the window's first or minimum size), cut down where the screen's `available` area,
// less the frame, is smaller.
QSize fit_on_screen(QSize wanted, QSize available);

}  // namespace tarvilon
