#pragma once

#include <string>

#include "console.h"

// A command started from Explorer gets a console window of its own, which closes the moment the
// command ends: whatever it printed must wait there for the user.
namespace tarvilon {

// True when no other process (a shell) shares the console and both input and output are that
// console: the window closes with this process, and Enter can be read from it.
bool console_closes_with_process(const ConsoleFacts& facts);

// Shown instead of the usage error when such a console was opened with no arguments at all.
std::string lone_console_note();

// The last line in such a console, before the wait for Enter.
inline constexpr const char* TEXT_PRESS_ENTER = "Нажмите Enter, чтобы закрыть это окно.\n";

}  // namespace tarvilon
