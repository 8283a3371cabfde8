#pragma once

#include <string>

namespace tarvilon::testing {

// The rule under a site's header line in the log: 72 box-drawing characters, spelled out here
// rather than taken from the engine, so the tests check the text itself.
inline const std::string LOG_RULE = [] {
    std::string rule;
    for (int i = 0; i < 72; ++i) rule += "─";
    return rule;
}();

}  // namespace tarvilon::testing
