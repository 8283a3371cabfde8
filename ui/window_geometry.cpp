/*
 * Caps a window size by what the screen can hold.
 */
#include "window_geometry.h"

namespace tarvilon {

QSize fit_on_screen(QSize wanted, QSize available) {
    // The floor of 1 by 1 keeps a tiny screen from yielding a negative size.
    return wanted.boundedTo((available - WINDOW_FRAME_ALLOWANCE).expandedTo({1, 1}));
}

}  // namespace tarvilon
