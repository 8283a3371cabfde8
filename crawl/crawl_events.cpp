/*
 * Maps a log tag to a fixed lowercase word; a line without a tag, like a value outside the enum,
 * gives an empty view. The views point at literals and stay valid throughout.
 */
#include "crawl_events.h"

namespace tarvilon {

std::string_view tag_name(LogTag tag) {
    switch (tag) {
        case LogTag::none:
            return "";
        case LogTag::ok:
            return "ok";
        case LogTag::broken:
            return "broken";
        case LogTag::page:
            return "page";
        case LogTag::header:
            return "header";
        case LogTag::warn:
            return "warn";
        case LogTag::external:
            return "external";
        case LogTag::skip:
            return "skip";
    }
    return "";
}

}  // namespace tarvilon
