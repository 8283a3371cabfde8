#pragma once

#include <chrono>
#include <string>

namespace tarvilon {

// `moment` in the local time zone, written with a strftime pattern ("%Y%m%d_%H%M").
std::string format_local_time(std::chrono::system_clock::time_point moment, const char* pattern);

}  // namespace tarvilon
