// The run's HTTP session: what every request carries, what it keeps, and its bounds.
#include "http/http_session.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "base/utf8.h"
#include "http/transfer_pool.h"
#include "loopback_servers.h"
#include "test_settings.h"

namespace tarvilon {
namespace {

using testing::LoopbackHttp;

CrawlSettings short_settings() { return testing::fast_settings(); }

std::string gzip(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class HttpSessionTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::clear_proxy_environment(); }
};

TEST_F(HttpSessionTest, DefaultHeadersOnEveryRequest) {
    LoopbackHttp http;
    std::vector<httplib::Headers> seen;
    std::mutex lock;
    http.server().Get("/h", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(lock);
        seen.push_back(req.headers);
        res.set_content("x", "text/plain");
    });
    http.start();
    TransferPool session(short_settings(), 1);
    session.head(http.url("/h"));
    session.get_status(http.url("/h"));
    session.get_page(http.url("/h"));
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& headers : seen) {
        auto value = [&](const char* name) {
            auto it = headers.find(name);
            return it == headers.end() ? std::string("<missing>") : it->second;
        };
        EXPECT_EQ(value("User-Agent"), USER_AGENT);
        EXPECT_EQ(value("Accept"), "*/*");
        EXPECT_EQ(value("Accept-Encoding"), "gzip, deflate");
        EXPECT_EQ(value("Connection"), "keep-alive");
    }
}

TEST_F(HttpSessionTest, CookiesAndConnectionsAreKeptForTheRun) {
    LoopbackHttp http;
    std::vector<std::string> cookies;
    std::mutex lock;
    http.server().Get("/set", [](const auto&, httplib::Response& res) {
        res.set_header("Set-Cookie", "visit=42; Path=/");
        res.set_content("ok", "text/html");
    });
    http.server().Get("/read", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(lock);
        cookies.push_back(req.get_header_value("Cookie"));
        res.set_content("ok", "text/html");
    });
    http.start();
    TransferPool session(short_settings(), 1);
    EXPECT_TRUE(session.get_page(http.url("/set")).ok());
    EXPECT_TRUE(session.head(http.url("/read")).ok());
    EXPECT_TRUE(session.get_page(http.url("/read")).ok());
    EXPECT_EQ(cookies, (std::vector<std::string>{"visit=42", "visit=42"}));
    EXPECT_EQ(session.connections_opened(), 1);

    // A new session starts without the cookie.
    TransferPool fresh(short_settings(), 1);
    fresh.head(http.url("/read"));
    EXPECT_EQ(cookies.back(), "");
}

TEST_F(HttpSessionTest, PageBodiesAreDecompressedAndBounded) {
    LoopbackHttp http;
    const std::string page = "<a href=\"/x\">x</a>";
    const std::string packed_page = gzip(page);
    const std::string bomb = gzip(std::string(64 << 20, 'a'));  // 64 MiB of "a", 64 KiB packed
    http.server().Get("/gzip", [&](const auto&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(packed_page, "text/html");
    });
    http.server().Get("/bomb", [&](const auto&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(bomb, "text/html");
    });
    http.server().Get("/endless", [](const auto&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(256 * 1024, 'y');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    http.server().Get("/pdf", [](const auto&, httplib::Response& res) {
        res.set_content(std::string(1 << 20, 'p'), "application/pdf");
    });
    http.start();

    CrawlSettings settings = short_settings();
    settings.max_body_bytes = 4 << 20;
    TransferPool session(settings, 1);
    HttpResponse plain = session.get_page(http.url("/gzip"));
    ASSERT_TRUE(plain.ok()) << plain.message;
    EXPECT_EQ(plain.body, page);

    for (const char* path : {"/bomb", "/endless"}) {
        HttpResponse big = session.get_page(http.url(path));
        EXPECT_EQ(big.failure, Failure::body_too_large) << path;
        EXPECT_FALSE(big.message.empty());
        EXPECT_TRUE(big.body.empty());
    }

    HttpResponse pdf = session.get_page(http.url("/pdf"));
    ASSERT_TRUE(pdf.ok()) << pdf.message;
    EXPECT_EQ(pdf.status, 200);
    EXPECT_EQ(pdf.content_type, "application/pdf");
    EXPECT_TRUE(pdf.body.empty());  // not HTML: not read
}

TEST_F(HttpSessionTest, RedirectLoopEnds) {
    LoopbackHttp http;
    http.server().Get("/loop", [](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/loop");
    });
    http.start();
    TransferPool session(short_settings(), 1);
    EXPECT_EQ(session.get_page(http.url("/loop")).failure, Failure::too_many_redirects);
    EXPECT_EQ(http.count("GET /loop"), 31);
}

TEST_F(HttpSessionTest, WireFormIsPercentEncodedUtf8) {
    LoopbackHttp http;
    std::string target;
    http.server().Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        target = req.target;
        res.set_content("ok", "text/plain");
    });
    http.start();
    TransferPool session(short_settings(), 1);
    ASSERT_TRUE(session.head(http.url("/путь с пробелом?q=да")).ok());
    EXPECT_EQ(
        target,
        "/%D0%BF%D1%83%D1%82%D1%8C%20%D1%81%20%D0%BF%D1%80%D0%BE%D0%B1%D0%B5%D0%BB%D0%BE%D0%BC"
        "?q=%D0%B4%D0%B0");
}

TEST_F(HttpSessionTest, UserInformationIsSentAsCredentials) {
    LoopbackHttp http;
    std::string authorization;
    http.server().Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        authorization = req.get_header_value("Authorization");
        res.set_content("ok", "text/plain");
    });
    http.start();
    TransferPool session(short_settings(), 1);
    ASSERT_TRUE(
        session.head("http://user:secret@127.0.0.1:" + std::to_string(http.port()) + "/").ok());
    EXPECT_EQ(authorization, "Basic dXNlcjpzZWNyZXQ=");
}

}  // namespace
}  // namespace tarvilon

namespace tarvilon {
namespace {

TEST_F(HttpSessionTest, EachRedirectHopHasItsOwnResponseHeaders) {
    const std::string body = "<a href='/x'>no Content-Type here</a>";
    testing::RawServer bare("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body);
    LoopbackHttp http;
    http.server().Get("/moved", [&](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", bare.url("/bare"));
        res.set_content("<p>moved</p>", "text/html");
    });
    http.start();
    TransferPool session(short_settings(), 1);
    HttpResponse page = session.get_page(http.url("/moved"));
    ASSERT_TRUE(page.ok()) << page.message;
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "");  // not the redirect's "text/html"
    EXPECT_TRUE(page.body.empty());
    // Where the redirects led, in wire form, for a page's links to resolve there; nothing when
    // there was no redirect.
    EXPECT_EQ(page.final_url, bare.url("/bare"));
    EXPECT_EQ(session.head(http.url("/moved")).final_url, bare.url("/bare"));
    EXPECT_EQ(session.get_page(bare.url("/bare")).final_url, "");
}

TEST_F(HttpSessionTest, OnlyTheFiveRedirectCodesAreFollowed) {
    LoopbackHttp http;
    for (int code : {300, 301, 302, 303, 304, 305, 306, 307, 308, 399}) {
        http.server().Get("/c/" + std::to_string(code),
                          [code](const auto&, httplib::Response& res) {
                              res.status = code;
                              res.set_header("Location", "/final");
                          });
    }
    http.server().Get("/final", [](const auto&, httplib::Response& res) { res.status = 404; });
    http.start();
    TransferPool session(short_settings(), 1);
    for (int code : {300, 304, 305, 306, 399}) {
        EXPECT_EQ(session.head(http.url("/c/" + std::to_string(code))).status, code) << code;
    }
    for (int code : {301, 302, 303, 307, 308}) {
        EXPECT_EQ(session.head(http.url("/c/" + std::to_string(code))).status, 404) << code;
    }
}

TEST_F(HttpSessionTest, BodiesNotWantedAreNotDecoded) {
    LoopbackHttp http;
    // A coding the client cannot undo: fatal only if the body were read.
    auto undecodable = [](const std::string& type) {
        return [type](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content("this is not gzip", type);
        };
    };
    http.server().Get("/status", undecodable("application/octet-stream"));
    http.server().Get("/pdf", undecodable("application/pdf"));
    http.start();
    TransferPool session(short_settings(), 1);
    HttpResponse status = session.get_status(http.url("/status"));
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(status.status, 200);
    HttpResponse pdf = session.get_page(http.url("/pdf"));
    ASSERT_TRUE(pdf.ok()) << pdf.message;
    EXPECT_EQ(pdf.content_type, "application/pdf");
}

TEST_F(HttpSessionTest, RefusedAddressMessageHidesThePassword) {
    LoopbackHttp http;
    http.server().Get("/leak", [](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "http://leak:secret@a..\xc3\xa9/");
    });
    http.start();
    TransferPool session(short_settings(), 1);
    // Given by the caller, and sent by a server as a redirect's Location.
    for (const std::string& url :
         {std::string("http://user:secret@a..\xc3\xa9/"), http.url("/leak")}) {
        for (const HttpResponse& response : {session.head(url), session.get_page(url)}) {
            ASSERT_FALSE(response.ok()) << url;
            EXPECT_EQ(response.failure, Failure::other);
            EXPECT_TRUE(response.message.starts_with("недопустимое имя хоста: http://"))
                << response.message;
            EXPECT_NE(response.message.find(":***~"), std::string::npos) << response.message;
            EXPECT_EQ(response.message.find("secret"), std::string::npos) << response.message;
        }
    }
}

TEST_F(HttpSessionTest, FailureMessagesAreUtf8WhateverTheServerSent) {
    LoopbackHttp http;
    http.server().Get("/bytes", [](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "http://a\xff\xfe\xc3/");
    });
    http.start();
    TransferPool session(short_settings(), 1);
    HttpResponse response = session.head(http.url("/bytes"));
    ASSERT_FALSE(response.ok());
    EXPECT_TRUE(is_well_formed_utf8(response.message)) << response.message;
    EXPECT_NE(response.message.find("\xef\xbf\xbd"), std::string::npos) << response.message;
}

// A name that did not resolve is not looked up again in the run: a later request to that host,
// first hop or redirect, is answered so at once, without the delay a request would wait for.
// Names under "invalid" are never looked up at all (no query leaves the machine for them), yet
// the client counts them as lookups that failed, so the test sees the first one.
TEST_F(HttpSessionTest, FailedLookupIsAnsweredFromMemory) {
    LoopbackHttp http;
    http.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    http.server().Get("/away", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "http://nowhere.invalid/landing");
    });
    http.start();
    CrawlSettings settings = short_settings();
    settings.delay_seconds = 60;  // a check that waited for it would not end within the test
    TransferPool pool(settings, 1);

    const HttpResponse first = pool.get_page("http://NoWhere.invalid:8080/");
    ASSERT_EQ(first.failure, Failure::connection);
    EXPECT_EQ(first.fault, ConnectionFault::host_not_found);
    // The host goes out in lower case, as browsers send it.
    EXPECT_EQ(first.message, "Could not resolve host: nowhere.invalid");
    EXPECT_EQ(pool.lookups_started(), 1);

    // A check waits the delay before it starts; the answer from memory comes with the first step.
    const TransferPool::Id check = pool.check("http://nowhere.invalid/other");
    EXPECT_FALSE(pool.idle());
    const std::vector<TransferPool::Done> done = pool.step();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].id, check);
    EXPECT_EQ(done[0].response.failure, first.failure);
    EXPECT_EQ(done[0].response.fault, first.fault);
    // As the client words it for this address.
    EXPECT_EQ(done[0].response.message, "Could not resolve host: nowhere.invalid");
    EXPECT_TRUE(pool.idle());
    EXPECT_EQ(pool.lookups_started(), 1);

    // A name that resolves is unaffected; a redirect to the failed name ends without a lookup.
    EXPECT_EQ(pool.get_page(http.url("/ok")).status, 200);
    const int lookups = pool.lookups_started();
    const HttpResponse redirected = pool.get_page(http.url("/away"));
    EXPECT_EQ(redirected.failure, Failure::connection);
    EXPECT_EQ(redirected.message, "Could not resolve host: nowhere.invalid");
    EXPECT_EQ(pool.lookups_started(), lookups);
    EXPECT_EQ(http.count("GET /away"), 1);
}

}  // namespace
}  // namespace tarvilon
