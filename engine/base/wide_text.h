#pragma once

// Text at the Windows system's edge: UTF-16 there, UTF-8 everywhere inside the program.
// Built only for Windows.

#include <string>
#include <string_view>

namespace tarvilon {

std::wstring wide(std::string_view text);
std::string utf8(std::wstring_view text);

}  // namespace tarvilon
