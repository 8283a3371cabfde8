#include "results/crawl_events.h"

#include <iterator>

namespace tarvilon {

namespace {

// In the order of LogTag.
constexpr LogTagStyle TAG_STYLES[] = {
    {"", "", false},                 // none
    {"ok", "#16a34a", false},        // C_GREEN
    {"broken", "#dc2626", false},    // C_RED
    {"page", "#3051b4", false},      // C_BLUE
    {"header", "", true},            // the text colour, bold
    {"warn", "#b45309", false},      // amber
    {"external", "#3fa6fc", false},  // C_ACCENT
    {"skip", "#9ca3af", false},      // C_TEXT3
};
static_assert(std::size(TAG_STYLES) == static_cast<std::size_t>(LogTag::skip) + 1);

}  // namespace

const LogTagStyle& tag_style(LogTag tag) { return TAG_STYLES[static_cast<std::size_t>(tag)]; }

std::string_view tag_name(LogTag tag) { return tag_style(tag).name; }

}  // namespace tarvilon
