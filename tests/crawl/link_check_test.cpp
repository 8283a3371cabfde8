// The link check against real loopback servers: what each kind of failure and answer gives.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <filesystem>

#include "child_process.h"
#include "http/http_session.h"
#include "http/transfer_pool.h"
#include "loopback_servers.h"
#include "test_settings.h"
#include "walk/crawler.h"

namespace tarvilon {
namespace {

using testing::LoopbackHttp;
using testing::RawServer;
using testing::RecordingEvents;

// In seconds. It sets how long each time-out case in this file takes, so it stays short.
constexpr double SHORT_TIMEOUT = 1.0;

CrawlSettings short_settings() { return testing::fast_settings(SHORT_TIMEOUT); }

// An HTTPS server on loopback with the tests' self-signed certificate, answering "/" with 200.
class TlsServer {
  public:
    // The port is bound before the thread starts, so url() is right as soon as the constructor
    // returns. The wait keeps a stop() from the destructor from coming before the server runs.
    TlsServer() {
        _server.Get(
            "/", [](const auto&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind() return. Without the join the thread would be destroyed
    // while joinable, which ends the program.
    ~TlsServer() {
        _server.stop();
        _thread.join();
    }
    // The thread holds this object's address, so the object must stay where it was built.
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::string url() const { return "https://127.0.0.1:" + std::to_string(_port) + "/"; }

  private:
    // Declared before _server, whose initialiser reads the certificate's paths: members are
    // initialised in the order of declaration.
    const testing::TestCertificate& _cert = testing::TestCertificate::get();
    httplib::SSLServer _server{_cert.cert_path.c_str(), _cert.key_path.c_str()};
    int _port = 0;
    std::thread _thread;
};

class LinkCheckTest : public ::testing::Test {
  protected:
    // A proxy set in the environment could otherwise take the requests meant for the loopback
    // servers.
    void SetUp() override { testing::clear_proxy_environment(); }
    // A new pool for each call, so that nothing a pool holds carries over from one check to the
    // next.
    CheckResult check(const std::string& url) {
        TransferPool session(short_settings(), 1);
        return crawler._check_link(session, url);
    }
    // Both recorders stand before the crawler that is built from them, so they are constructed
    // first and destroyed last.
    RunResults results;
    RecordingEvents events;
    Crawler crawler{results, events, short_settings()};
};

// A chain /r/N -> /r/N-1 -> ... -> /r/0, which answers 200; every hop uses `code`.
void serve_redirect_chain(httplib::Server& server, int code = 302) {
    // The Location is a path without a host, so the client has to resolve it against the current
    // address. The number in the path is the number of redirects still to come: /r/2 gives two,
    // then the 200.
    server.Get(R"(/r/(\d+))", [code](const httplib::Request& req, httplib::Response& res) {
        int n = std::stoi(req.matches[1]);
        if (n == 0) {
            res.status = 200;
            res.set_content("end", "text/plain");
            return;
        }
        res.status = code;
        res.set_header("Location", "/r/" + std::to_string(n - 1));
    });
}

// An HTTP answer, even a 404 or 500, fills status and leaves error empty. Only a check that gets
// no final answer sets an error.
TEST_F(LinkCheckTest, StatusesAreResultsNotFailures) {
    LoopbackHttp http;
    for (int code : {200, 204, 301, 404, 410, 500, 503}) {
        http.server().Get("/s/" + std::to_string(code), [code](const auto&, auto& res) {
            res.status = code;
            if (code == 301) res.status = 200;  // a redirect without Location is not followed
        });
    }
    http.start();
    for (int code : {200, 204, 404, 410, 500, 503}) {
        CheckResult result = check(http.url("/s/" + std::to_string(code)));
        EXPECT_EQ(result.status, code);
        EXPECT_FALSE(result.error.has_value()) << code;
    }
}

TEST_F(LinkCheckTest, FailureTable) {
    LoopbackHttp http;
    serve_redirect_chain(http.server());
    http.server().Get("/to-ftp", [](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "ftp://127.0.0.1/file");
    });
    http.start();
    // The silent server serves two cases with different results: over plain HTTP the connection is
    // made and the answer is missing, while over HTTPS the missing handshake still counts as
    // connecting.
    RawServer silent(RawServer::Mode::silent);
    RawServer reset(RawServer::Mode::reset);
    RawServer no_accept(RawServer::Mode::no_accept);
    // A port that nobody listens on: take one and close it again.
    int closed_port;
    {
        RawServer gone(RawServer::Mode::silent);
        // Copied out because the server ends with this block, and the port must be closed by the
        // time the check runs.
        closed_port = gone.port();
    }

    struct Case {
        std::string name;
        std::string url;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"refused", "http://127.0.0.1:" + std::to_string(closed_port) + "/",
         "Ошибка соединения: соединение отклонено"},
        {"reset", reset.url("/"), "Ошибка соединения: соединение сброшено"},
        {"connect time-out", no_accept.url("/"), "Ошибка соединения: нет ответа при соединении"},
        {"read time-out", silent.url("/"), "Таймаут"},
        // The TCP connection is accepted but the handshake never completes: still connecting.
        {"stalled TLS handshake", "https://127.0.0.1:" + std::to_string(silent.port()) + "/",
         "Ошибка соединения: нет ответа при соединении"},
        {"TLS to a plain HTTP server", "https://127.0.0.1:" + std::to_string(http.port()) + "/",
         "Ошибка соединения: TLS-соединение не установлено"},
        {"31 redirects", http.url("/r/31"), "Слишком много редиректов"},
    };
    for (const Case& c : cases) {
        CheckResult result = check(c.url);
        EXPECT_FALSE(result.status.has_value()) << c.name;
        EXPECT_EQ(result.error.value_or("<none>"), c.error) << c.name;
    }
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx). For "ж", bytes D0 B6,
// the first is counted and the second is not, which gives 1.
std::size_t code_points(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
    return count;
}

// Failures of other kinds carry the client's own words, cut after 80 characters (not bytes).
TEST_F(LinkCheckTest, OtherFailuresKeepTheFirst80CharactersOfTheClientsMessage) {
    const std::string long_scheme(40, 's');  // the longest scheme the client parses
    const std::string long_host = "http://" + [] {
        std::string label;
        for (int i = 0; i < 70; ++i) label += "ж";  // too long for one label once encoded
        return label;
    }() + ".example/";
    LoopbackHttp http;
    // The handler runs after this helper has returned, so it keeps its own copy of the location.
    auto redirect = [&](const std::string& path, const std::string& location) {
        http.server().Get(path, [location](const auto&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", location);
        });
    };
    redirect("/to-ftp", "ftp://127.0.0.1/file");
    redirect("/to-long-scheme", long_scheme + "://127.0.0.1/file");
    redirect("/to-long-host", long_host);
    http.start();

    struct Case {
        std::string path;
        std::string starts_with;
        std::size_t characters;  // 0: shorter than the cut, kept whole
    };
    const Case cases[] = {
        {"/to-ftp", "Protocol \"ftp\"", 0},
        {"/to-long-scheme", "Protocol \"" + long_scheme + "\" not supported", 80},
        {"/to-long-host", "Недопустимое имя хоста: http://жжж", 80},
    };
    for (const Case& c : cases) {
        const CheckResult result = check(http.url(c.path));
        // Stops the test here when there is no error, since the next line dereferences it.
        ASSERT_TRUE(result.error.has_value()) << c.path;
        const std::string& error = *result.error;
        EXPECT_TRUE(error.starts_with(c.starts_with)) << c.path << ": " << error;
        if (c.characters == 0) {
            EXPECT_LT(code_points(error), 80u) << c.path << ": " << error;
        } else {
            EXPECT_EQ(code_points(error), c.characters) << c.path << ": " << error;
        }
        // Cut between characters: the text stays valid UTF-8.
        EXPECT_TRUE(QString::fromUtf8(error.data(), qsizetype(error.size())).toUtf8() ==
                    QByteArray(error.data(), qsizetype(error.size())))
            << c.path;
    }
}

// The highest count that is still followed. With the 31 redirects in FailureTable it fixes the
// limit from both sides.
TEST_F(LinkCheckTest, ThirtyRedirectsGiveTheLastStatus) {
    LoopbackHttp http;
    serve_redirect_chain(http.server());
    http.start();
    EXPECT_EQ(check(http.url("/r/30")).status, 200);
}

TEST_F(LinkCheckTest, HeadStaysHeadOnEveryRedirectCode) {
    for (int code : {301, 302, 303, 307, 308}) {
        // A new server for each code, so that its request list holds this chain alone. Comparing
        // the whole list also rules out an extra GET.
        LoopbackHttp http;
        serve_redirect_chain(http.server(), code);
        http.start();
        EXPECT_EQ(check(http.url("/r/2")).status, 200) << code;
        std::vector<std::string> expected = {"HEAD /r/2", "HEAD /r/1", "HEAD /r/0"};
        EXPECT_EQ(http.requests(), expected) << code;
    }
}

TEST_F(LinkCheckTest, RefusedHeadFallsBackToGet) {
    LoopbackHttp http;
    // Runs before the routes. It is needed because cpp-httplib answers HEAD through the Get
    // handlers, so those paths would otherwise accept it.
    http.server().set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "HEAD" && req.path != "/plain") {
            res.status = req.path == "/not-implemented" ? 501 : 405;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The GET's body never ends: the check must close it after the status line.
    auto endless = [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/html", [&](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'x');
            // The write fails once the client has closed the connection. Returning that result
            // ends the provider, which would otherwise go on forever.
            return sink.write(chunk.data(), chunk.size());
        });
    };
    http.server().Get("/refused", endless);
    http.server().Get("/not-implemented", endless);
    // The GET is refused too, and its 405 is then the result: the fallback is tried once and its
    // status is reported as it is.
    http.server().Get("/both", [](const auto&, httplib::Response& res) { res.status = 405; });
    http.start();

    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(check(http.url("/refused")).status, 200);
    EXPECT_EQ(check(http.url("/not-implemented")).status, 200);
    // The limit covers both checks together, and neither body has an end to wait for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(check(http.url("/both")).status, 405);
}

// The next test runs this one by name in a child process, so renaming it means changing the filter
// there as well.
TEST_F(LinkCheckTest, TlsIsVerified) {
    CheckResult result;
    {
        TlsServer tls;
        result = check(tls.url());
    }
    EXPECT_FALSE(result.status.has_value());
    EXPECT_EQ(result.error, "Ошибка соединения: сертификат TLS не доверен");
}

// The certificate's private key must not outlive the test process that made it.
TEST(TestCertificate, FolderIsRemovedWhenTheProcessEnds) {
    if (testing::on_windows()) GTEST_SKIP() << "runs itself through /proc/self/exe";
    // The child is this same binary running one test that starts a TlsServer, and so makes a
    // certificate of its own.
    const testing::ChildRun child = testing::run_child(
        {"/proc/self/exe", "--gtest_filter=LinkCheckTest.TlsIsVerified"}, {.limit_ms = 60000});
    ASSERT_TRUE(child.finished);
    ASSERT_EQ(child.exit_code, 0) << child.out;
    // A filter that matches nothing can also exit with 0, and then no folder would ever have been
    // made. This line shows that the test really ran.
    ASSERT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    EXPECT_FALSE(std::filesystem::exists(testing::TestCertificate::folder_of(child.pid)));
}

// The other side of the refusal above: on Windows the trusted roots are the system's store, so
// the same server is accepted once its certificate is trusted there.
TEST_F(LinkCheckTest, TlsTrustsWindowsOwnStore) {
    // Skipped before anything touches the store, so the test changes no trusted roots elsewhere.
    if (!testing::under_wine())
        GTEST_SKIP() << "only under Wine: Windows itself asks the user before a root is added";
    const auto& cert = testing::TestCertificate::get();
    CheckResult result;
    {
        TlsServer tls;
        ASSERT_TRUE(testing::trust_in_system_store(cert.cert_path, true));
        result = check(tls.url());
        // The store outlives this test, and TlsIsVerified expects the same certificate to be
        // refused, so the trust is withdrawn here.
        EXPECT_TRUE(testing::trust_in_system_store(cert.cert_path, false));
    }
    EXPECT_EQ(result.status, 200) << result.error.value_or("");
}

// The same silent server gives "Таймаут" over plain HTTP; the scheme alone makes this a connection
// failure.
TEST_F(LinkCheckTest, StalledTlsHandshakeIsAConnectionFailure) {
    // The TCP connection is accepted but the handshake never completes: still connecting.
    RawServer silent(RawServer::Mode::silent);
    CheckResult result = check("https://127.0.0.1:" + std::to_string(silent.port()) + "/");
    EXPECT_EQ(result.error, "Ошибка соединения: нет ответа при соединении");
}

// A connect time left over from the first hop would make the second look connected and turn its
// failure into "Таймаут". The second redirect is the counterpart: its target does accept, so there
// the time-out is the right answer.
TEST_F(LinkCheckTest, ConnectTimeOnARedirectHopIsNotTakenFromThePreviousHop) {
    // First hop connects and answers at once; the second never connects.
    RawServer no_accept(RawServer::Mode::no_accept);
    RawServer silent(RawServer::Mode::silent);
    LoopbackHttp http;
    // The handler refers to the raw server, which is declared before http and so is destroyed
    // after it.
    http.server().Get("/to-no-accept", [&](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", no_accept.url("/"));
    });
    http.server().Get("/to-silent", [&](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", silent.url("/"));
    });
    http.start();
    EXPECT_EQ(check(http.url("/to-no-accept")).error,
              "Ошибка соединения: нет ответа при соединении");
    EXPECT_EQ(check(http.url("/to-silent")).error, "Таймаут");
}

}  // namespace
}  // namespace tarvilon
