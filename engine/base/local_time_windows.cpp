// The local time on Windows; local_time_posix.cpp is its twin.
#include <ctime>

#include "base/local_time.h"

namespace tarvilon {

std::string format_local_time(std::chrono::system_clock::time_point moment, const char* pattern) {
    const std::time_t time = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_s(&local, &time);
    char text[128];
    const std::size_t length = std::strftime(text, sizeof text, pattern, &local);
    return std::string(text, length);
}

}  // namespace tarvilon
