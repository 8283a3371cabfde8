#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvilon::testing {

// One cpp-httplib server on each of the loopback addresses 127.0.0.2, 127.0.0.3, ..., noting
// when each request arrives at which host and how many are being answered at once, over all
// hosts: what a polite parallel crawl must show from the servers' side.
class MultiHostServer {
  public:
    using Clock = std::chrono::steady_clock;
    struct Arrival {
        int host;
        std::string request;  // "METHOD target"
        Clock::time_point at;
        std::string cookie;  // the Cookie header, empty when none
    };

    explicit MultiHostServer(int hosts);
    ~MultiHostServer();

    int hosts() const { return static_cast<int>(_servers.size()); }
    httplib::Server& server(int host) { return *_servers[host]; }
    // "http://127.0.0.K:PORT" of host `host` (0-based: host 0 is 127.0.0.2).
    std::string origin(int host) const;
    void start();

    std::vector<Arrival> arrivals();
    // Forgets the arrivals and the counts of requests at once, for the next run.
    void reset();
    // Per host, the smallest gap between two successive arrivals whose request starts with
    // `prefix`; hosts with fewer than two such arrivals are left out.
    std::map<int, Clock::duration> min_spacing(const std::string& prefix);
    // Most requests being answered at one moment, over all hosts, and most on one host.
    int most_at_once();
    int most_at_once_on_one_host();

  private:
    std::vector<std::unique_ptr<httplib::Server>> _servers;
    std::vector<int> _ports;
    std::vector<std::thread> _threads;
    std::mutex _lock;
    std::vector<Arrival> _arrivals;
    std::vector<int> _in_flight;
    int _total_in_flight = 0;
    int _most = 0;
    int _most_on_one = 0;
};

}  // namespace tarvilon::testing
