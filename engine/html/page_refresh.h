#pragma once

#include <optional>
#include <string_view>

#include "html/declarative_refresh.h"

namespace tarvilon {

// The first `<meta http-equiv="refresh">` a browser acts on in a page body, decoded as the walk
// decodes it (PageLinks::refresh). A body with no http-equiv attribute that could read
// "refresh", as almost every page, is not decoded at all; nor is a page in UTF-16.
std::optional<DeclarativeRefresh> page_refresh(std::string_view body,
                                               std::string_view content_type);

}  // namespace tarvilon
