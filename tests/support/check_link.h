#pragma once

#include <string>

#include "http/link_check.h"
#include "http/transfer_pool.h"

namespace tarvilon::testing {

// One link check through `pool`, waited for: what the walk asks for each new link.
inline CheckResult check_link(TransferPool& pool, const std::string& url) {
    return check_result(pool.perform(url, HttpSession::Method::check));
}

}  // namespace tarvilon::testing
