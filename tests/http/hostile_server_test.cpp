// Servers that fight the client: bodies that never end or explode, headers that never end or
// pass the client's limits, data that trickles in. Every request must end, and be told right.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "base/unicode_text.h"
#include "check_link.h"
#include "http/http_session.h"
#include "http/transfer_pool.h"
#include "loopback_servers.h"
#include "results/run_texts.h"
#include "test_settings.h"

namespace tarvilon {
namespace {

using testing::LoopbackHttp;
using testing::pause_unless;
using testing::RawServer;
using testing::read_request_head;
using testing::send_all;
using Clock = std::chrono::steady_clock;

constexpr double TIMEOUT = 0.3;  // seconds; every bound below is a multiple of it

CrawlSettings short_settings() {
    CrawlSettings settings = testing::fast_settings(TIMEOUT);
    settings.max_body_bytes = 1 << 20;
    return settings;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `request` on `session`, aborting the session after `limit` seconds, so that a request
// that would never end fails the test instead of hanging it.
HttpResponse bounded(TransferPool& session, double limit,
                     const std::function<HttpResponse()>& request) {
    std::mutex lock;
    std::condition_variable done_changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        if (!done_changed.wait_for(guard, std::chrono::duration<double>(limit),
                                   [&] { return done; }))
            session.abort();
    });
    HttpResponse response = request();
    {
        std::lock_guard guard(lock);
        done = true;
    }
    done_changed.notify_all();
    watchdog.join();
    return response;
}

// A gzip stream of zeros that never ends: after the first flushed block of 1 MiB, the same
// compressed block (about 1 KiB) over and over.
struct ZeroBomb {
    std::string first;
    std::string next;
};
ZeroBomb zero_bomb() {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    auto block = [&] {
        std::string out(deflateBound(&stream, static_cast<uLong>(zeros.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FULL_FLUSH);  // no history: every later block is the same bytes
        out.resize(out.size() - stream.avail_out);
        return out;
    };
    ZeroBomb bomb;
    bomb.first = block();
    bomb.next = block();
    deflateEnd(&stream);
    return bomb;
}

class HostileServerTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::clear_proxy_environment(); }
};

TEST_F(HostileServerTest, RedirectBodiesAreNeitherDecodedNorReadBeyondAKeptConnection) {
    LoopbackHttp target;
    target.server().Get("/ok", [](const auto&, httplib::Response& res) {
        res.set_content("<p>ok</p>", "text/html");
    });
    target.start();
    const std::string location = "Location: " + target.url("/ok") + "\r\n";
    // A 302 whose body inflates without end, and one whose body cannot be inflated at all.
    const ZeroBomb bomb = zero_bomb();
    RawServer bombing([&](testing::Socket fd, const std::atomic<bool>& stopping) {
        read_request_head(fd);
        if (!send_all(fd, "HTTP/1.1 302 Found\r\n" + location +
                              "Content-Type: text/html\r\nContent-Encoding: gzip\r\n\r\n" +
                              bomb.first))
            return;
        while (!stopping && send_all(fd, bomb.next)) {
        }
    });
    const std::string garbage = "this is not gzip";
    RawServer undecodable("HTTP/1.1 302 Found\r\n" + location +
                          "Content-Encoding: gzip\r\nContent-Length: " +
                          std::to_string(garbage.size()) + "\r\n\r\n" + garbage);

    TransferPool session(short_settings(), 1);
    for (const std::string& url : {bombing.url("/"), undecodable.url("/")}) {
        for (bool page : {false, true}) {
            const auto started = Clock::now();
            HttpResponse response = bounded(session, 20 * TIMEOUT, [&] {
                return page ? session.get_page(url) : session.get_status(url);
            });
            ASSERT_TRUE(response.ok()) << url << ": " << response.message;
            EXPECT_EQ(response.status, 200);
            if (page) {
                EXPECT_EQ(response.body, "<p>ok</p>");
            }
            EXPECT_LT(seconds_since(started), 10 * TIMEOUT) << url;
        }
    }
}

TEST_F(HostileServerTest, SmallRedirectBodiesKeepTheConnection) {
    LoopbackHttp http;
    http.server().Get("/moved", [](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/ok");
        res.set_content("<a href='/ok'>moved here</a>", "text/html");  // sent compressed
    });
    http.server().Get("/bare", [](const auto&, httplib::Response& res) {
        res.status = 301;
        res.set_header("Location", "/ok");
    });
    http.server().Get(
        "/ok", [](const auto&, httplib::Response& res) { res.set_content("ok", "text/html"); });
    http.server().set_keep_alive_max_count(100);  // its default closes after 5 requests
    http.start();
    TransferPool session(short_settings(), 1);
    for (const char* path : {"/moved", "/bare"})
        EXPECT_EQ(session.get_page(http.url(path)).status, 200) << path;
    // A status GET closes its connection after the final headers, not after the redirect's.
    EXPECT_EQ(session.get_status(http.url("/moved")).status, 200);
    EXPECT_EQ(session.connections_opened(), 1);
}

// A body nobody reads (a status check's GET, a page that is not HTML) costs its connection
// only when it is long, of unknown length or compressed: a short one that came with the
// headers is read and dropped, and the next request goes out on the same connection.
TEST_F(HostileServerTest, ShortBodiesNotWantedKeepTheConnection) {
    auto plain = [](const std::string& status, const std::string& type, std::size_t size) {
        return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
               "\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" + std::string(size, 'x');
    };
    const std::map<std::string, std::string> answers = {
        {"/missing", plain("404 Not Found", "text/html", 100)},
        {"/file", plain("200 OK", "application/pdf", 100)},
        {"/long-missing", plain("404 Not Found", "text/html", 20 * 1024)},
        {"/long-file", plain("200 OK", "application/pdf", 20 * 1024)},
        {"/packed-missing",
         "HTTP/1.1 404 Not Found\r\nContent-Encoding: gzip\r\nContent-Length: 16\r\n\r\n"
         "this is not gzip"},
        {"/chunked-missing",
         "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nnot here\r\n0\r\n\r\n"},
        {"/ok", plain("200 OK", "text/html", 2)},
    };
    // Each answer in one piece, its body right behind its head; a HEAD gets the head alone.
    RawServer server([&](testing::Socket fd, const std::atomic<bool>&) {
        for (std::string request; !(request = read_request_head(fd)).empty();) {
            const std::size_t path = request.find(' ') + 1;
            const std::string& answer =
                answers.at(request.substr(path, request.find(' ', path) - path));
            const bool head = request.starts_with("HEAD");
            if (!send_all(fd, head ? answer.substr(0, answer.find("\r\n\r\n") + 4) : answer))
                return;
        }
    });
    struct Case {
        const char* path;
        HttpSession::Method method;
        int status;
        bool keeps;  // the connection serves the next request
    };
    const Case cases[] = {
        {"/missing", HttpSession::Method::check, 404, true},
        {"/file", HttpSession::Method::get_page, 200, true},
        {"/long-missing", HttpSession::Method::check, 404, false},
        {"/long-file", HttpSession::Method::get_page, 200, false},
        {"/packed-missing", HttpSession::Method::check, 404, false},
        {"/chunked-missing", HttpSession::Method::check, 404, false},
    };
    for (const Case& c : cases) {
        TransferPool session(short_settings(), 1);
        const HttpResponse response = bounded(
            session, 10 * TIMEOUT, [&] { return session.perform(server.url(c.path), c.method); });
        ASSERT_TRUE(response.ok()) << c.path << ": " << response.message;
        EXPECT_EQ(response.status, c.status) << c.path;
        EXPECT_TRUE(response.body.empty()) << c.path;
        EXPECT_EQ(session.head(server.url("/ok")).status, 200) << c.path;
        EXPECT_EQ(session.connections_opened(), c.keeps ? 1 : 2) << c.path;
    }
}

// A short body not wanted that does not come with the headers is not waited for: the status
// is the answer at once, and only that connection is lost.
TEST_F(HostileServerTest, AShortBodyNotWantedIsNotWaitedFor) {
    for (const std::string head : {"HTTP/1.1 404 Not Found\r\n",
                                   "HTTP/1.1 200 OK\r\n"
                                   "Content-Type: application/pdf\r\n"}) {
        RawServer late([&](testing::Socket fd, const std::atomic<bool>& stopping) {
            for (std::string request; !(request = read_request_head(fd)).empty();) {
                if (!send_all(fd, head + "Content-Length: 10\r\n\r\n")) return;
                if (request.starts_with("GET")) {
                    pause_unless(stopping, static_cast<int>(20 * TIMEOUT * 1000));
                    return;
                }
            }
        });
        const bool page = head.find("pdf") != std::string::npos;
        TransferPool session(short_settings(), 1);
        const auto started = Clock::now();
        const HttpResponse response = bounded(session, 10 * TIMEOUT, [&] {
            return session.perform(
                late.url("/"), page ? HttpSession::Method::get_page : HttpSession::Method::check);
        });
        ASSERT_TRUE(response.ok()) << response.message;
        EXPECT_EQ(response.status, page ? 200 : 404);
        EXPECT_LT(seconds_since(started), TIMEOUT);
    }
}

// Answers each request on a connection with `status_line`, then a short header line every
// `every_ms` for `for_ms` (for ever when 0), then the end of the headers.
RawServer::Script trickling_headers(std::string status_line, int every_ms, int for_ms) {
    return [=](testing::Socket fd, const std::atomic<bool>& stopping) {
        while (!read_request_head(fd).empty()) {
            if (!send_all(fd, status_line)) return;
            for (int waited = 0; for_ms == 0 || waited < for_ms; waited += every_ms) {
                if (!pause_unless(stopping, every_ms) || !send_all(fd, "X-Wait: 1\r\n")) return;
            }
            if (!send_all(fd, "Content-Length: 0\r\n\r\n")) return;
        }
    };
}

TEST_F(HostileServerTest, EveryRequestIsBoundedInTotal) {
    const int every_ms = static_cast<int>(TIMEOUT * 1000 / 3);  // well within the time-out
    // Header lines for ever on one hop; and hops that each stay below the hop's bound (4 time-
    // outs) but redirect to themselves, until the whole request's bound (8 time-outs) ends them.
    struct Case {
        std::string name;
        RawServer::Script script;
        double bound;  // in time-outs
    };
    const std::vector<Case> cases = {
        {"one endless hop", trickling_headers("HTTP/1.1 200 OK\r\n", every_ms, 0), 4},
        {"slow redirect chain",
         trickling_headers("HTTP/1.1 302 Found\r\nLocation: /\r\n", every_ms,
                           static_cast<int>(TIMEOUT * 1000 * 3)),
         8}};
    // The bounds are long, so the page fetches and the link checks of every case run at once,
    // each against a server of its own and timed alone.
    std::vector<std::thread> requests;
    for (const Case& c : cases) {
        requests.emplace_back([&c] {
            RawServer server(c.script);
            TransferPool session(short_settings(), 1);
            auto started = Clock::now();
            HttpResponse page = bounded(session, (c.bound + 6) * TIMEOUT,
                                        [&] { return session.get_page(server.url("/")); });
            const double took = seconds_since(started);
            EXPECT_EQ(page.failure, Failure::read_timeout) << c.name << ": " << page.message;
            EXPECT_GE(took, (c.bound - 1) * TIMEOUT) << c.name;
            EXPECT_LT(took, (c.bound + 2) * TIMEOUT) << c.name;
        });
        requests.emplace_back([&c] {
            RawServer server(c.script);
            TransferPool check_session(short_settings(), 1);
            CheckResult check;
            bounded(check_session, (c.bound + 6) * TIMEOUT, [&] {
                check = testing::check_link(check_session, server.url("/"));
                return HttpResponse{};
            });
            EXPECT_EQ(check.error.value_or("<none>"), "Таймаут") << c.name;
        });
    }
    for (std::thread& request : requests) request.join();
}

TEST_F(HostileServerTest, HeadersPastTheClientsLimitsAreToldInItsOwnWords) {
    struct Case {
        const char* name;
        RawServer::Script script;
        std::string message_start;
    };
    const auto answer = [](std::string head) {
        return [head](testing::Socket fd, const std::atomic<bool>&) {
            read_request_head(fd);
            send_all(fd, head);
        };
    };
    const auto endless = [](std::string first, std::string again) {
        return [first, again](testing::Socket fd, const std::atomic<bool>& stopping) {
            read_request_head(fd);
            if (!send_all(fd, first)) return;
            while (!stopping && send_all(fd, again)) {
            }
        };
    };
    std::string many_lines = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 50000; ++i) many_lines += "X-" + std::to_string(i) + ": v\r\n";
    many_lines += "\r\n";
    const std::vector<Case> cases = {
        {"50,000 header lines", answer(many_lines),
         "заголовки ответа слишком велики (Too large response headers"},
        {"endless header block", endless("HTTP/1.1 200 OK\r\n", "X-Again: 1\r\n"),
         "заголовки ответа слишком велики (Too large response headers"},
        {"endless 1xx responses", endless("", "HTTP/1.1 102 Processing\r\n\r\n"),
         "заголовки ответа слишком велики (Too large response headers"},
        {"1 MB header line",
         answer("HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n"),
         "строка заголовка ответа длиннее 102400 байт"},
    };
    for (const Case& c : cases) {
        // Wine's sockets carry a stream of tiny sends too slowly to reach the limit in time.
        if (testing::under_wine() && std::string_view(c.name).starts_with("endless")) continue;
        RawServer server(c.script);
        TransferPool session(short_settings(), 1);
        HttpResponse page = session.get_page(server.url("/"));
        EXPECT_EQ(page.failure, Failure::other) << c.name;
        EXPECT_TRUE(page.message.starts_with(c.message_start)) << c.name << ": " << page.message;

        CheckResult check = testing::check_link(session, server.url("/"));
        EXPECT_FALSE(check.status.has_value()) << c.name;
        EXPECT_EQ(check.error.value_or("<none>"), first_chars(link_error_text(page.message), 80))
            << c.name;
    }
}

TEST_F(HostileServerTest, AnyByteReceivedRestartsTheStallClock) {
    // One header line byte by byte: each byte well within the time-out, the whole line well
    // beyond it (and the whole answer within the hop's bound).
    const std::string line = "X-T: t\r\n";
    const int every_ms = static_cast<int>(TIMEOUT * 1000 / 3);
    RawServer trickle([&](testing::Socket fd, const std::atomic<bool>& stopping) {
        while (!read_request_head(fd).empty()) {
            if (!send_all(fd, "HTTP/1.1 200 OK\r\n")) return;
            for (char byte : line) {
                if (!pause_unless(stopping, every_ms) || !send_all(fd, std::string(1, byte)))
                    return;
            }
            if (!send_all(fd, "Content-Length: 0\r\n\r\n")) return;
        }
    });
    TransferPool session(short_settings(), 1);
    for (bool page : {false, true}) {
        HttpResponse response =
            page ? session.get_page(trickle.url("/")) : session.head(trickle.url("/"));
        ASSERT_TRUE(response.ok()) << response.message;
        EXPECT_EQ(response.status, 200);
    }
}

}  // namespace
}  // namespace tarvilon
