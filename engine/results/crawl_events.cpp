#include "results/crawl_events.h"

#include <iterator>

namespace tarvilon {

namespace {

// In the order of LogTag.
constexpr LogTagStyle TAG_STYLES[] = {
    {"", std::nullopt, false},             // none
    {"ok", palette::GREEN, false},         // a page that loaded, a run that finished
    {"broken", palette::RED, false},       // a broken page or link
    {"page", palette::BLUE, false},        // the page being read
    {"header", std::nullopt, true},        // the text colour, bold
    {"warn", palette::AMBER, false},       // a stopped run, the export hint
    {"external", palette::ACCENT, false},  // an external link
    {"skip", palette::TEXT3, false},       // what the walk passes by
};
static_assert(std::size(TAG_STYLES) == static_cast<std::size_t>(LogTag::skip) + 1);

}  // namespace

const LogTagStyle& tag_style(LogTag tag) { return TAG_STYLES[static_cast<std::size_t>(tag)]; }

std::string_view tag_name(LogTag tag) { return tag_style(tag).name; }

}  // namespace tarvilon
