#pragma once

#include "multi_host_server.h"

namespace tarvilon::testing {

// A site on host 0 whose pages link to hosts 1 to 4: broken, refused HEAD, a redirect to
// another host, slow answers, a refused connection, a host that is not found, repeats on later
// pages, a broken page, a page that is not HTML, many links to one host, large pages that come
// one after the other. For walks that must read as one check after the other however many run
// at once. `hosts` has at least five hosts and is not
// started yet.
void serve_mixed_site(MultiHostServer& hosts);

}  // namespace tarvilon::testing
