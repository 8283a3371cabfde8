#pragma once

#include <string>

namespace tarvilon::bench {

// Moves this process (and every child it starts later) into a new network namespace whose
// only interface is loopback, brought up. The python3-doc pages link to public hosts; here
// those checks fail at once without a packet leaving the machine. Needs CAP_SYS_ADMIN.
// Returns an empty text on success, else why it failed.
std::string enter_loopback_only_network();

}  // namespace tarvilon::bench
