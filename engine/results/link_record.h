#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvilon {

// Key texts of the six fields; also the column headers of the report's occurrence sheets.
inline constexpr std::string_view KEY_SITE = "Сайт";
inline constexpr std::string_view KEY_PAGE = "Страница, где найдена ссылка";
inline constexpr std::string_view KEY_LINK = "Ссылка";
inline constexpr std::string_view KEY_TYPE = "Тип";
inline constexpr std::string_view KEY_STATUS = "Статус";
inline constexpr std::string_view KEY_ERROR = "Ошибка";

inline constexpr std::string_view TYPE_INTERNAL = "Внутренняя";
inline constexpr std::string_view TYPE_EXTERNAL = "Внешняя";

// A link or page is broken when it got no status, or a status of 400 or more.
inline bool is_broken(const std::optional<int>& status) { return !status || *status >= 400; }

// One occurrence of one link on one page, or a broken page itself. Texts are UTF-8.
struct LinkRecord {
    std::string site;
    std::string page;
    std::string link;
    std::string type;
    std::optional<int> status;
    std::string error;

    bool is_broken() const { return tarvilon::is_broken(status); }
    bool is_external() const { return type == TYPE_EXTERNAL; }

    friend bool operator==(const LinkRecord&, const LinkRecord&) = default;
};

}  // namespace tarvilon
