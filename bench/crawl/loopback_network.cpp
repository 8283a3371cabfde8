/*
 * Moves the caller into a fresh network namespace, then raises its loopback interface with ioctls
 * on a UDP socket that carries no traffic.
 */
#include "loopback_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvilon::bench {

std::string enter_loopback_only_network() {
    // unshare affects the calling thread alone, so this must run before other threads start.
    if (unshare(CLONE_NEWNET) != 0)
        return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        error = std::string("SIOCGIFFLAGS lo: ") + std::strerror(errno);
    } else {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            error = std::string("SIOCSIFFLAGS lo: ") + std::strerror(errno);
    }
    close(fd);
    return error;
}

}  // namespace tarvilon::bench
