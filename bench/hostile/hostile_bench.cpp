// What hostile servers cost a request: a 302 whose gzip body inflates to 16 GiB, and (with
// --slow) the time-out cases at the program's own pace. Prints wall and CPU time per request.
// With --smoke the bomb's time is not judged and --slow is left out.
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "bench_mode.h"
#include "check_link.h"
#include "http/http_session.h"
#include "http/transfer_pool.h"
#include "loopback_servers.h"
#include "test_settings.h"

namespace {

using namespace tarvilon;
using testing::RawServer;
using Clock = std::chrono::steady_clock;

constexpr uLong BLOCK = 1 << 20;   // zeros per compressed block
constexpr int BLOCKS = 16 * 1024;  // 16 GiB in all
constexpr double MAX_BOMB_SECONDS = 0.5;

// A gzip stream of BLOCKS MiB of zeros, about 17 MB: every block is flushed in full, so the
// compressed form of the later ones is the same bytes, and the stream is sent by repeating it.
struct Bomb {
    std::string first, next, last;
};

Bomb make_bomb() {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(BLOCK, '\0');
    auto run = [&](const std::string& in, int flush) {
        std::string out(deflateBound(&stream, in.size()) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        out.resize(out.size() - stream.avail_out);
        return out;
    };
    Bomb bomb;
    bomb.first = run(zeros, Z_FULL_FLUSH);
    bomb.next = run(zeros, Z_FULL_FLUSH);
    bomb.last = run("", Z_FINISH);
    deflateEnd(&stream);
    // The trailer zlib wrote counts two blocks; the stream holds BLOCKS of them.
    const uLong one = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), BLOCK);
    uLong crc = one;
    for (int i = 1; i < BLOCKS; ++i) crc = crc32_combine(crc, one, BLOCK);
    const unsigned long long total = static_cast<unsigned long long>(BLOCK) * BLOCKS;
    std::string trailer;
    for (int i = 0; i < 4; ++i) trailer.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
    for (int i = 0; i < 4; ++i) trailer.push_back(static_cast<char>((total >> (8 * i)) & 0xff));
    bomb.last.replace(bomb.last.size() - 8, 8, trailer);
    return bomb;
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Measured {
    double wall = 0;
    double cpu = 0;
};

Measured measure(const std::function<void()>& work) {
    const auto started = Clock::now();
    const double cpu = thread_cpu_seconds();
    work();
    return {std::chrono::duration<double>(Clock::now() - started).count(),
            thread_cpu_seconds() - cpu};
}

// Answers "/bomb" with a 302 to "/ok" whose body is the bomb, and "/ok" with a small page.
RawServer::Script bombing(const Bomb& bomb) {
    return [&bomb](testing::Socket fd, const std::atomic<bool>& stopping) {
        for (std::string head; !(head = testing::read_request_head(fd)).empty();) {
            if (head.find(" /ok ") != std::string::npos) {
                if (!testing::send_all(fd,
                                       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                       "Content-Length: 9\r\n\r\n<p>ok</p>"))
                    return;
                continue;
            }
            const std::size_t length =
                bomb.first.size() + bomb.next.size() * (BLOCKS - 1) + bomb.last.size();
            if (!testing::send_all(fd,
                                   "HTTP/1.1 302 Found\r\nLocation: /ok\r\n"
                                   "Content-Type: text/html\r\nContent-Encoding: gzip\r\n"
                                   "Content-Length: " +
                                       std::to_string(length) + "\r\n\r\n") ||
                !testing::send_all(fd, bomb.first))
                return;
            for (int i = 1; i < BLOCKS; ++i) {
                if (stopping || !testing::send_all(fd, bomb.next)) return;
            }
            if (!testing::send_all(fd, bomb.last)) return;
        }
    };
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    testing::clear_proxy_environment();
    const bench::BenchMode mode(argc, argv);
    // The slow cases take 14 s of time-outs; a smoke run leaves them out.
    const bool slow = argc > 1 && std::string(argv[1]) == "--slow" && !mode.smoke();
    const Bomb bomb = make_bomb();
    const double mb =
        static_cast<double>(bomb.first.size() + bomb.next.size() * (BLOCKS - 1)) / 1e6;
    std::printf("redirect bomb: %.1f MB of gzip inflating to %d GiB\n", mb, BLOCKS / 1024);

    bool ok = true;
    bool in_time = true;
    RawServer server(bombing(bomb));
    for (const char* kind : {"page GET", "status GET"}) {
        TransferPool session(testing::fast_settings(2), 1);
        HttpResponse response;
        const Measured m = measure([&] {
            response = kind[0] == 'p' ? session.get_page(server.url("/bomb"))
                                      : session.get_status(server.url("/bomb"));
        });
        std::printf("  %-10s status %d%s%s: %.3f s wall, %.3f s CPU\n", kind, response.status,
                    response.ok() ? "" : ", failed: ", response.message.c_str(), m.wall, m.cpu);
        ok = ok && response.ok() && response.status == 200;
        in_time = in_time && m.wall < MAX_BOMB_SECONDS;
    }

    if (mode.smoke()) {
        std::printf("  both under %.1f s: %s\n", MAX_BOMB_SECONDS, mode.verdict(in_time).c_str());
    }
    ok = ok && mode.passes(in_time);

    if (slow) {
        // A 2 s time-out: short enough for a benchmark, long enough that the trickling servers
        // below stay inside it between their bytes.
        const auto check = [&](const char* name, RawServer::Script script) {
            RawServer trickle(std::move(script));
            TransferPool session(testing::fast_settings(2), 1);
            CheckResult result;
            const Measured m =
                measure([&] { result = testing::check_link(session, trickle.url("/")); });
            std::printf("  %s: %s after %.2f s\n", name,
                        result.status ? std::to_string(*result.status).c_str()
                                      : result.error.value_or("").c_str(),
                        m.wall);
        };
        check("58-byte header line, a byte every 0.1 s",
              [](testing::Socket fd, const std::atomic<bool>& stopping) {
                  const std::string line = "X-Trickle: " + std::string(45, 't') + "\r\n";
                  while (!testing::read_request_head(fd).empty()) {
                      if (!testing::send_all(fd, "HTTP/1.1 200 OK\r\n")) return;
                      for (char byte : line) {
                          if (!testing::pause_unless(stopping, 100) ||
                              !testing::send_all(fd, std::string(1, byte)))
                              return;
                      }
                      if (!testing::send_all(fd, "Content-Length: 0\r\n\r\n")) return;
                  }
              });
        check("header line every 1.5 s for ever", [](testing::Socket fd,
                                                     const std::atomic<bool>& stopping) {
            testing::read_request_head(fd);
            if (!testing::send_all(fd, "HTTP/1.1 200 OK\r\n")) return;
            while (testing::pause_unless(stopping, 1500) && testing::send_all(fd, "X-A: b\r\n")) {
            }
        });
    }
    return ok ? 0 : 1;
}
