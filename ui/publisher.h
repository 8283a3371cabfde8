#pragma once

#include <string_view>

namespace tarvilon {

// The publisher as the window shows it.
inline constexpr std::string_view PUBLISHER_SITE = "tarvilon.ru";
inline constexpr std::string_view PUBLISHER_HOME_URL = "https://tarvilon.ru/";
inline constexpr std::string_view PUBLISHER_EMAIL = "info@tarvilon.ru";
inline constexpr std::string_view PUBLISHER_CREDIT = "© Тарвилон";

}  // namespace tarvilon
