#include "crawl_events.h"

#include "run_results.h"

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

std::string counter_text(Counter counter, const RunResults& results) {
    switch (counter) {
        case Counter::pages:
            return "Страниц: " + std::to_string(results._pages_count.load());
        case Counter::broken:
            return "Битых: " + std::to_string(results.broken_count());
        case Counter::external:
            return "Внешних: " + std::to_string(results.external_count());
    }
    return {};
}

}  // namespace tarvilon
