/*
 * Runs one HTTP server per loopback address and measures the crawl from their side. Handlers
 * before and after routing keep the arrivals and the in-flight counts under one mutex shared by
 * all hosts. The constructor binds every port, so origin() works before start() begins to answer.
 * Results are read between runs, with reset() clearing them.
 */
#include "multi_host_server.h"

#include <algorithm>
#include <stdexcept>

namespace tarvilon::testing {

namespace {

constexpr int THREADS_PER_HOST = 4;

std::string address(int host) { return "127.0.0." + std::to_string(host + 2); }

}  // namespace

MultiHostServer::MultiHostServer(int hosts) : _in_flight(static_cast<std::size_t>(hosts), 0) {
    for (int host = 0; host < hosts; ++host) {
        auto server = std::make_unique<httplib::Server>();
        server->new_task_queue = [] { return new httplib::ThreadPool(THREADS_PER_HOST); };
        server->set_tcp_nodelay(true);
        // Allows 1,048,576 requests per connection, so the server does not close a kept-alive one
        // in the middle of a normal crawl.
        server->set_keep_alive_max_count(1 << 20);
        server->set_pre_routing_handler(
            [this, host](const httplib::Request& req, httplib::Response&) {
                std::lock_guard guard(_lock);
                _arrivals.push_back(Arrival{host, req.method + " " + req.target, Clock::now(),
                                            req.get_header_value("Cookie")});
                // Counts the request first, then compares: with 2 in flight and a peak of 2, a
                // third makes both 3.
                _most_on_one = std::max(_most_on_one, ++_in_flight[host]);
                _most = std::max(_most, ++_total_in_flight);
                return httplib::Server::HandlerResponse::Unhandled;
            });
        // Before the response is written, so a client that has its answer is never still
        // counted.
        server->set_post_routing_handler([this, host](const httplib::Request&, httplib::Response&) {
            std::lock_guard guard(_lock);
            --_in_flight[host];
            --_total_in_flight;
        });
        const int port = server->bind_to_any_port(address(host));
        if (port <= 0) throw std::runtime_error("cannot listen on " + address(host));
        _ports.push_back(port);
        _servers.push_back(std::move(server));
    }
}

void MultiHostServer::start() {
    for (auto& server : _servers) {
        // The thread refers to the vector's element, so `_servers` must not grow once start() has
        // run.
        _threads.emplace_back([&server] { server->listen_after_bind(); });
    }
    for (auto& server : _servers) {
        while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

MultiHostServer::~MultiHostServer() {
    // Every server is told to stop before the first join, so they wind down together.
    for (auto& server : _servers) server->stop();
    for (auto& thread : _threads) thread.join();
}

std::string MultiHostServer::origin(int host) const {
    return "http://" + address(host) + ":" + std::to_string(_ports[host]);
}

std::vector<MultiHostServer::Arrival> MultiHostServer::arrivals() {
    std::lock_guard guard(_lock);
    return _arrivals;
}

// The in-flight counts stay, since requests still being answered will lower them later; zeroing
// them would lead to negative counts.
void MultiHostServer::reset() {
    std::lock_guard guard(_lock);
    _arrivals.clear();
    _most = 0;
    _most_on_one = 0;
}

std::map<int, MultiHostServer::Clock::duration> MultiHostServer::min_spacing(
    const std::string& prefix) {
    std::map<int, Clock::time_point> last;
    std::map<int, Clock::duration> spacing;
    // Works on a copy, so the lock is not held during the scan. Arrivals of one host at 0, 300 and
    // 400 ms give gaps of 300 and 100, hence 100.
    for (const Arrival& arrival : arrivals()) {
        if (!arrival.request.starts_with(prefix)) continue;
        if (auto previous = last.find(arrival.host); previous != last.end()) {
            const Clock::duration gap = arrival.at - previous->second;
            // Inserts only a host's first gap; later ones go through the minimum below.
            auto [it, fresh] = spacing.emplace(arrival.host, gap);
            if (!fresh) it->second = std::min(it->second, gap);
        }
        last[arrival.host] = arrival.at;
    }
    return spacing;
}

int MultiHostServer::most_at_once() {
    std::lock_guard guard(_lock);
    return _most;
}

int MultiHostServer::most_at_once_on_one_host() {
    std::lock_guard guard(_lock);
    return _most_on_one;
}

}  // namespace tarvilon::testing
