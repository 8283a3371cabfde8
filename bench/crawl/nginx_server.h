#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvilon::bench {

// One virtual server: a loopback address, a document root and extra location blocks.
struct NginxVirtualServer {
    std::string address;    // e.g. "127.0.0.1"
    std::string root;       // document root
    std::string locations;  // configuration text inside the server block
    int port = 0;           // filled in by start(): a free port on `address`
};

// Debian's nginx, run by the benchmark itself: its own prefix directory with configuration,
// pid file, logs and temporary folders, one worker process, free loopback ports. It is the
// benchmark's child (no daemon, no system service) and is stopped by stop() or the destructor.
// Every request is written to an access log as "METHOD http://HOST:PORT/TARGET".
class NginxServer {
  public:
    explicit NginxServer(std::string prefix);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Picks the ports, writes the configuration and starts nginx; throws when it does not
    // answer on every port within a few seconds.
    void start(std::vector<NginxVirtualServer>& servers);
    void stop();

    // The requests logged since the last call, in the order nginx finished them.
    std::vector<std::string> take_requests();

    // CPU time nginx (master and workers) has used so far, in seconds.
    double cpu_seconds() const;

    std::string version() const;

  private:
    std::string _prefix;
    pid_t _master = -1;
    std::vector<pid_t> _workers;
    long long _log_offset = 0;
};

// The nginx binary: Debian installs it in /usr/sbin, which a user's PATH may lack.
std::string nginx_binary();

}  // namespace tarvilon::bench
