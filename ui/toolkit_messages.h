#pragma once

#include <array>
#include <string_view>

namespace tarvilon {

// What Qt prints on its own that a desktop program started from a terminal should not: a
// missing runtime folder it works around, and a desktop with nothing to open the publisher's
// web address or mail address with (which the window ignores, as it ignores any failure to
// open them). Each is the beginning of the message.
inline constexpr std::array<std::string_view, 3> TOOLKIT_NOISE = {
    "QStandardPaths: XDG_RUNTIME_DIR not set",
    "Unable to detect a web browser",
    "Unable to detect a launcher for",
};

// Drops those messages and hands every other one on to Qt's own handling. Called before the
// application object exists, so that nothing is printed in the meantime.
void silence_toolkit_noise();

}  // namespace tarvilon
