// The link check against real loopback servers: what each kind of failure and answer gives.
#include "http/link_check.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "base/unicode_text.h"
#include "check_link.h"
#include "child_process.h"
#include "http/http_session.h"
#include "http/transfer_pool.h"
#include "loopback_servers.h"
#include "results/run_texts.h"
#include "test_settings.h"

namespace tarvilon {
namespace {

using testing::LoopbackHttp;
using testing::RawServer;
using testing::TlsServer;

constexpr double SHORT_TIMEOUT = 1.0;
// Where silence is not what a case tests: a TLS handshake under a loaded Wine can take over 1 s.
constexpr double GENEROUS_TIMEOUT = 10.0;

class LinkCheckTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::clear_proxy_environment(); }
    CheckResult check(const std::string& url, double timeout_seconds = SHORT_TIMEOUT) {
        TransferPool session(testing::fast_settings(timeout_seconds), 1);
        return testing::check_link(session, url);
    }
};

// A chain /r/N -> /r/N-1 -> ... -> /r/0, which answers 200; every hop uses `code`.
void serve_redirect_chain(httplib::Server& server, int code = 302) {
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
    RawServer silent(RawServer::Mode::silent);
    RawServer reset(RawServer::Mode::reset);
    RawServer no_accept(RawServer::Mode::no_accept);
    // A port that nobody listens on: take one and close it again.
    int closed_port;
    {
        RawServer gone(RawServer::Mode::silent);
        closed_port = gone.port();
    }

    struct Case {
        std::string name;
        std::string url;
        std::string error;
        double timeout = GENEROUS_TIMEOUT;
    };
    const std::vector<Case> cases = {
        {"refused", "http://127.0.0.1:" + std::to_string(closed_port) + "/",
         "Ошибка соединения: соединение отклонено"},
        {"reset", reset.url("/"), "Ошибка соединения: соединение сброшено"},
        {"connect time-out", no_accept.url("/"), "Ошибка соединения: нет ответа при соединении",
         SHORT_TIMEOUT},
        {"read time-out", silent.url("/"), "Таймаут", SHORT_TIMEOUT},
        // The TCP connection is accepted but the handshake never completes: still connecting.
        {"stalled TLS handshake", "https://127.0.0.1:" + std::to_string(silent.port()) + "/",
         "Ошибка соединения: нет ответа при соединении", SHORT_TIMEOUT},
        {"TLS to a plain HTTP server", "https://127.0.0.1:" + std::to_string(http.port()) + "/",
         "Ошибка соединения: TLS-соединение не установлено"},
        {"31 redirects", http.url("/r/31"), "Слишком много редиректов"},
    };
    for (const Case& c : cases) {
        CheckResult result = check(c.url, c.timeout);
        EXPECT_FALSE(result.status.has_value()) << c.name;
        EXPECT_EQ(result.error.value_or("<none>"), c.error) << c.name;
    }
}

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
        {"/to-ftp", "Перенаправление на адрес не http и не https (Protocol \"ftp\"", 80},
        {"/to-long-scheme", "Перенаправление на адрес не http и не https (Protocol \"sss", 80},
        {"/to-long-host", "Недопустимое имя хоста: http://жжж", 80},
    };
    for (const Case& c : cases) {
        const CheckResult result = check(http.url(c.path));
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

// The client's failures other than a connection's are told in Russian with the client's words
// after them: the whole text as a page's reason, begun with a capital and cut after 80
// characters as a link's error.
TEST_F(LinkCheckTest, ClientFailuresAreToldInRussianWithTheClientsWords) {
    LoopbackHttp http;
    auto redirect = [&](const std::string& path, const std::string& location) {
        http.server().Get(path, [location](const auto&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", location);
        });
    };
    redirect("/to-file", "file:///etc/passwd");
    redirect("/to-ftp", "ftp://127.0.0.1/file");
    http.start();
    RawServer nul_byte(
        std::string("HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 0\r\n\r\n", 46));
    RawServer no_status_line("<a href='/x'>x</a>\r\n\r\n");
    const std::string long_url = http.url("/" + std::string(2 << 20, 'a'));

    struct Case {
        std::string url;
        std::string reason;
    };
    const std::string scheme = "перенаправление на адрес не http и не https (Protocol ";
    const Case cases[] = {
        {http.url("/to-file"), scheme + "\"file\" not supported or disabled in libcurl)"},
        {http.url("/to-ftp"), scheme + "\"ftp\" not supported or disabled in libcurl)"},
        {"http://a b.example/", "недопустимый адрес (URL using bad/illegal format or missing URL)"},
        {"http://127.0.0.1:99999/",
         "недопустимый адрес (URL using bad/illegal format or missing URL)"},
        {nul_byte.url("/"), "ответ сервера нарушает протокол HTTP (Nul byte in header)"},
        // Not a redirect, though curl gives it the code of an unsupported scheme.
        {no_status_line.url("/"),
         "ответ сервера нарушает протокол HTTP (Received HTTP/0.9 when not allowed)"},
        {long_url, "запрос не отправлен: слишком длинный адрес (" +
                       std::to_string(long_url.size()) + " байт)"},
    };
    for (const Case& c : cases) {
        const std::string shown = c.url.substr(0, 60);
        TransferPool session(testing::fast_settings(SHORT_TIMEOUT), 1);
        const HttpResponse page = session.get_page(c.url);
        EXPECT_EQ(page.failure, Failure::other) << shown;
        EXPECT_EQ(load_failure_text(page), c.reason) << shown;
        const CheckResult result = testing::check_link(session, c.url);
        EXPECT_EQ(result.status, std::nullopt) << shown;
        EXPECT_EQ(result.error, first_chars(link_error_text(c.reason), 80)) << shown;
    }
    // Nothing of the long request reached the server.
    for (const std::string& request : http.requests()) EXPECT_LT(request.size(), 100u);
}

TEST_F(LinkCheckTest, ThirtyRedirectsGiveTheLastStatus) {
    LoopbackHttp http;
    serve_redirect_chain(http.server());
    http.start();
    EXPECT_EQ(check(http.url("/r/30")).status, 200);
}

TEST_F(LinkCheckTest, HeadStaysHeadOnEveryRedirectCode) {
    for (int code : {301, 302, 303, 307, 308}) {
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
            return sink.write(chunk.data(), chunk.size());
        });
    };
    http.server().Get("/refused", endless);
    http.server().Get("/not-implemented", endless);
    http.server().Get("/both", [](const auto&, httplib::Response& res) { res.status = 405; });
    http.start();

    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(check(http.url("/refused")).status, 200);
    EXPECT_EQ(check(http.url("/not-implemented")).status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(check(http.url("/both")).status, 405);
}

// A redirect's next hop is the Location resolved against the hop's own address; an empty one
// is no redirect at all, so the 3xx itself is the answer.
TEST_F(LinkCheckTest, LocationIsResolvedAgainstTheHopAndEmptyIsNoRedirect) {
    LoopbackHttp http;
    std::atomic<int> fragment_hits{0};
    http.server().Get("/dir/empty", [](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "");
    });
    // Once to its own fragment, then the page itself.
    http.server().Get("/dir/fragment", [&](const auto&, httplib::Response& res) {
        if (fragment_hits++ == 0) {
            res.status = 302;
            res.set_header("Location", "#top");
        }
    });
    http.server().Get("/dir/query", [](const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("page")) {
            res.status = 301;
            res.set_header("Location", "?page=2");
        }
    });
    http.server().Get("/dir/up", [](const auto&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", "../a/./b/../c");
    });
    http.server().Get("/a/c", [](const auto&, httplib::Response&) {});
    http.server().Get("/dir/", [](const auto&, httplib::Response& res) { res.status = 404; });
    http.server().Get("/", [](const auto&, httplib::Response& res) { res.status = 404; });
    http.start();

    struct Case {
        std::string path;
        int status;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {"/dir/empty", 302, {"HEAD /dir/empty"}},
        {"/dir/fragment", 200, {"HEAD /dir/fragment", "HEAD /dir/fragment"}},
        {"/dir/query", 200, {"HEAD /dir/query", "HEAD /dir/query?page=2"}},
        {"/dir/up", 200, {"HEAD /dir/up", "HEAD /a/c"}},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        const CheckResult result = check(http.url(c.path));
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.error, std::nullopt) << c.path;
        const std::vector<std::string> all = http.requests();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(seen), all.end()), c.requests)
            << c.path;
        seen = all.size();
    }
}

// Where a check's redirects led, and how many it followed to get there: the final request's,
// since a GET asked anew at the link's own address starts again; nothing when it ended where
// it was asked (here through a redirect to its own fragment), or nowhere at all.
TEST_F(LinkCheckTest, RedirectsTellWhereTheCheckEndedAndAfterHowManyHops) {
    int closed_port;
    {
        RawServer gone(RawServer::Mode::silent);
        closed_port = gone.port();
    }
    const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port) + "/x";
    LoopbackHttp http;
    serve_redirect_chain(http.server());
    std::atomic<int> fragment_hits{0};
    http.server().Get("/fragment", [&](const auto&, httplib::Response& res) {
        if (fragment_hits++ == 0) {
            res.status = 302;
            res.set_header("Location", "#top");
        }
    });
    // HEAD refused after a redirect; the GET at the link's own address is redirected once.
    http.server().Get("/head-moved", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", req.method == "HEAD" ? "/head-refused" : "/r/0");
    });
    http.server().Get("/head-refused", [](const httplib::Request& req, httplib::Response& res) {
        res.status = req.method == "HEAD" ? 405 : 200;
    });
    // HEAD redirected and refused; the GET is answered where it was asked.
    http.server().Get("/get-stays", [](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "HEAD") {
            res.status = 301;
            res.set_header("Location", "/head-refused");
        }
    });
    http.server().Get("/to-closed", [closed](const auto&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", closed);
    });
    const std::string host = http.url("").substr(std::string_view("http://").size());
    http.server().Get("/to-password", [host](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "http://u:hunter2@" + host + "/r/0");
    });
    http.start();
    const std::string r0 = http.url("/r/0");
    struct Case {
        std::string path;
        std::optional<int> status;
        std::string redirected_to;
        int redirects;
    };
    const std::vector<Case> cases = {
        {"/r/0", 200, "", 0},
        {"/r/1", 200, r0, 1},
        {"/r/30", 200, r0, 30},
        {"/fragment", 200, "", 0},
        {"/head-moved", 200, r0, 1},
        {"/get-stays", 200, "", 0},
        {"/to-closed", std::nullopt, closed, 1},
    };
    for (const Case& c : cases) {
        const CheckResult result = check(http.url(c.path));
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.redirected_to, c.redirected_to) << c.path;
        EXPECT_EQ(result.redirects, c.redirects) << c.path;
    }
    // Shown as every address is: its password hidden.
    const CheckResult hidden = check(http.url("/to-password"));
    EXPECT_EQ(hidden.status, 200);
    EXPECT_EQ(hidden.redirected_to.find("hunter2"), std::string::npos) << hidden.redirected_to;
    EXPECT_TRUE(hidden.redirected_to.starts_with("http://u:***~")) << hidden.redirected_to;
    EXPECT_EQ(hidden.redirects, 1);
}

// Servers answer HEAD with errors that GET does not give: any 4xx or 5xx but a rate limit is
// asked again with a GET (closed unread), whose answer counts; a first answer below 400 is one
// request.
TEST_F(LinkCheckTest, ErrorAnswerToHeadIsConfirmedWithGet) {
    LoopbackHttp http;
    // HEAD gets the code in the path; GET works, with a body that never ends, which the check
    // closes after the headers. (The pre-routing handler is the server's request log.)
    http.server().Get(R"(/head/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "HEAD") {
            res.status = std::stoi(req.matches[1]);
            return;
        }
        res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'x');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    http.server().Get("/gone", [](const auto&, httplib::Response& res) { res.status = 410; });
    http.server().Get("/fine", [](const auto&, httplib::Response&) {});
    http.start();

    struct Case {
        std::string path;
        int status;
        std::vector<std::string> requests;
    };
    std::vector<Case> cases;
    for (const char* code : {"400", "403", "404", "410", "500", "502", "503", "599"}) {
        const std::string path = std::string("/head/") + code;
        cases.push_back({path, 200, {"HEAD " + path, "GET " + path}});
    }
    cases.push_back({"/gone", 410, {"HEAD /gone", "GET /gone"}});
    cases.push_back({"/fine", 200, {"HEAD /fine"}});
    const auto started = std::chrono::steady_clock::now();
    std::size_t seen = 0;
    for (const Case& c : cases) {
        const CheckResult result = check(http.url(c.path));
        EXPECT_EQ(result.status, c.status) << c.path;
        const std::vector<std::string> all = http.requests();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(seen), all.end()), c.requests)
            << c.path;
        seen = all.size();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A protection service's refusal of automatic clients keeps its status and says so; only its
// own headers (or the status 999) count, not a plain 403 or 503.
TEST_F(LinkCheckTest, BotProtectionKeepsTheStatusAndSaysSo) {
    struct Answer {
        int status;
        std::string header;
        std::string value;
    };
    const std::map<std::string, Answer> answers = {
        {"/cf403", {403, "cf-mitigated", "challenge"}},
        {"/cf503", {503, "CF-Mitigated", "Challenge"}},
        {"/waf403", {403, "x-amzn-waf-action", "captcha"}},
        {"/linked", {999, "", ""}},
        {"/plain403", {403, "Server", "cloudflare"}},
        {"/plain503", {503, "", ""}},
        {"/blocked", {403, "cf-mitigated", "block"}},
        {"/fine", {200, "cf-mitigated", "challenge"}},
        {"/gone", {404, "x-amzn-waf-action", "challenge"}},
    };
    LoopbackHttp http;
    http.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        const Answer& answer = answers.at(req.path);
        res.status = answer.status;
        if (!answer.header.empty()) res.set_header(answer.header, answer.value);
    });
    http.start();
    const std::string blocked(TEXT_BOT_PROTECTION);
    const std::map<std::string, std::optional<std::string>> errors = {
        {"/cf403", blocked},        {"/cf503", blocked},         {"/waf403", blocked},
        {"/linked", blocked},       {"/plain403", std::nullopt}, {"/plain503", std::nullopt},
        {"/blocked", std::nullopt}, {"/fine", std::nullopt},     {"/gone", std::nullopt},
    };
    for (const auto& [path, error] : errors) {
        const CheckResult result = check(http.url(path));
        EXPECT_EQ(result.status, answers.at(path).status) << path;
        EXPECT_EQ(result.error, error) << path;
    }
}

// A server that never answers a HEAD while a GET gets its answer at once: the HEAD waits its
// own shorter time, then the check asks once with a GET, whose answer (or time-out) counts.
TEST_F(LinkCheckTest, UnansweredHeadIsAskedOnceWithGet) {
    // Declared before the server, whose handler threads wait on them until it has stopped.
    std::mutex lock;
    std::condition_variable released;
    bool done = false;
    LoopbackHttp http;
    const auto hold = [&] {
        std::unique_lock guard(lock);
        released.wait_for(guard, std::chrono::seconds(10), [&] { return done; });
    };
    http.server().Get(R"(/silent-head/(\d+))", [&](const httplib::Request& req, auto& res) {
        if (req.method == "HEAD") return hold();
        res.status = std::stoi(req.matches[1]);
    });
    http.server().Get("/silent", [&](const auto&, auto&) { hold(); });
    http.start();

    CrawlSettings settings = testing::fast_settings(2);
    settings.head_timeout_seconds = 0.3;
    struct Case {
        std::string path;
        std::optional<int> status;
        std::optional<std::string> error;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {"/silent-head/200", 200, std::nullopt, {"HEAD /silent-head/200", "GET /silent-head/200"}},
        {"/silent-head/404", 404, std::nullopt, {"HEAD /silent-head/404", "GET /silent-head/404"}},
        {"/silent", std::nullopt, "Таймаут", {"HEAD /silent", "GET /silent"}},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        TransferPool session(settings, 1);
        const auto started = std::chrono::steady_clock::now();
        const CheckResult result = testing::check_link(session, http.url(c.path));
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.error, c.error) << c.path;
        // The HEAD gave up after its own wait, not the whole time-out; the GET has all of it.
        EXPECT_LT(took, c.status ? 1.5 : 3.5) << c.path;
        const std::vector<std::string> all = http.requests();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(seen), all.end()), c.requests)
            << c.path;
        seen = all.size();
    }
    // A single HEAD asked for itself is no check: its time-out is the answer.
    TransferPool session(settings, 1);
    EXPECT_EQ(session.head(http.url("/silent-head/200")).failure, Failure::read_timeout);
    {
        std::lock_guard guard(lock);
        done = true;
    }
    released.notify_all();
}

// A 401 that asks for a login is neither broken nor working: the status stays, and the error
// says so, as for a bot wall. A 401 without a challenge is a plain error.
TEST_F(LinkCheckTest, LoginChallengeKeepsTheStatusAndSaysSo) {
    LoopbackHttp http;
    http.server().Get("/basic", [](const auto&, httplib::Response& res) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"staff\"");
    });
    http.server().Get("/bearer", [](const auto&, httplib::Response& res) {
        res.status = 401;
        res.set_header("www-authenticate", "Bearer");
    });
    http.server().Get("/bare", [](const auto&, httplib::Response& res) { res.status = 401; });
    http.server().Get("/empty", [](const auto&, httplib::Response& res) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "");
    });
    http.server().Get("/forbidden", [](const auto&, httplib::Response& res) {
        res.status = 403;
        res.set_header("WWW-Authenticate", "Basic");
    });
    http.start();
    const std::string login(TEXT_LOGIN_REQUIRED);
    EXPECT_EQ(login, "Требуется вход: ссылка доступна после авторизации");
    const std::map<std::string, std::pair<int, std::optional<std::string>>> expected = {
        {"/basic", {401, login}},
        {"/bearer", {401, login}},
        {"/bare", {401, std::nullopt}},
        {"/empty", {401, std::nullopt}},
        {"/forbidden", {403, std::nullopt}},
    };
    for (const auto& [path, verdict] : expected) {
        const CheckResult result = check(http.url(path));
        EXPECT_EQ(result.status, verdict.first) << path;
        EXPECT_EQ(result.error, verdict.second) << path;
    }
}

// A Refresh header that takes the browser on within a few seconds is followed as a redirect
// is, by a check's HEAD and GET and by a page fetch alike: a refresh to a missing page is a
// broken link. A longer delay, a reload of the page itself and an error page's refresh leave
// the answer as it is.
TEST_F(LinkCheckTest, RefreshHeaderIsFollowedAsARedirect) {
    LoopbackHttp http;
    const auto refreshing = [&](const std::string& path, int status, const std::string& refresh) {
        http.server().Get(path, [status, refresh](const auto&, httplib::Response& res) {
            res.status = status;
            res.set_header("Refresh", refresh);
            res.set_content("<p>moved</p>", "text/html");
        });
    };
    refreshing("/at-once", 200, "0; url=/gone");
    refreshing("/soon", 200, "3;URL='/ok'");
    refreshing("/later", 200, "30; url=/gone");
    refreshing("/self", 200, "0");
    refreshing("/error", 404, "0; url=/ok");
    http.server().Get("/ok", [](const auto&, httplib::Response& res) {
        res.set_content("<p>ok</p>", "text/html");
    });
    http.server().Get("/gone", [](const auto&, httplib::Response& res) { res.status = 404; });
    http.start();

    struct Case {
        std::string path;
        int status;
        std::vector<std::string> check_requests;
    };
    const Case cases[] = {
        {"/at-once", 404, {"HEAD /at-once", "HEAD /gone", "GET /at-once", "GET /gone"}},
        {"/soon", 200, {"HEAD /soon", "HEAD /ok"}},
        {"/later", 200, {"HEAD /later"}},
        {"/self", 200, {"HEAD /self"}},
        {"/error", 404, {"HEAD /error", "GET /error"}},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        TransferPool session(testing::fast_settings(SHORT_TIMEOUT), 1);
        const CheckResult result = testing::check_link(session, http.url(c.path));
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.error, std::nullopt) << c.path;
        std::vector<std::string> all = http.requests();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(seen), all.end()), c.check_requests)
            << c.path;
        const HttpResponse page = session.get_page(http.url(c.path));
        EXPECT_EQ(page.status, c.status) << c.path;
        all = http.requests();
        seen = all.size();
    }
    EXPECT_EQ(http.count("GET /ok"), 1);  // the page fetch of /soon ended there
}

// A page's `<meta http-equiv="refresh">` within a few seconds takes its fetch on, as a
// redirect does: a refresh to a missing page is a broken page, a loop ends as one of
// redirects. A check reads no body, so it sees the page itself.
TEST_F(LinkCheckTest, MetaRefreshTakesAPageFetchOn) {
    LoopbackHttp http;
    const auto page = [&](const std::string& path, int status, const std::string& head,
                          const std::string& header = "") {
        http.server().Get(path, [=](const auto&, httplib::Response& res) {
            res.status = status;
            if (!header.empty()) res.set_header("Refresh", header);
            res.set_content("<!doctype html><html><head>" + head +
                                "</head><body><a href='/x'>x</a></body></html>",
                            "text/html; charset=utf-8");
        });
    };
    page("/at-once", 200, "<meta http-equiv='Refresh' content='0; url=/gone'>");
    page("/soon", 200, "<META HTTP-EQUIV=\"refresh\" CONTENT=\"2;URL='/ok'\">");
    page("/later", 200, "<meta http-equiv='refresh' content='10; url=/gone'>");
    page("/noscript", 200,
         "<noscript><meta http-equiv='refresh' content='0; url=/gone'></noscript>");
    page("/header-first", 200, "<meta http-equiv='refresh' content='0; url=/gone'>", "30");
    page("/error", 404, "<meta http-equiv='refresh' content='0; url=/ok'>");
    page("/loop-a", 200, "<meta http-equiv='refresh' content='0; url=/loop-b'>");
    page("/loop-b", 200, "<meta http-equiv='refresh' content='0; url=/loop-a'>");
    page("/ok", 200, "");
    http.server().Get("/gone", [](const auto&, httplib::Response& res) { res.status = 404; });
    http.start();

    struct Case {
        std::string path;
        int status;  // 0: the fetch fails
        int check_status;
    };
    const Case cases[] = {
        {"/at-once", 404, 200},  {"/soon", 200, 200},         {"/later", 200, 200},
        {"/noscript", 200, 200}, {"/header-first", 200, 200}, {"/error", 404, 404},
        {"/loop-a", 0, 200},
    };
    for (const Case& c : cases) {
        TransferPool session(testing::fast_settings(SHORT_TIMEOUT), 1);
        const HttpResponse fetched = session.get_page(http.url(c.path));
        EXPECT_EQ(fetched.status, c.status) << c.path;
        if (c.status == 0) {
            EXPECT_EQ(fetched.failure, Failure::too_many_redirects) << c.path;
            EXPECT_EQ(load_failure_text(fetched),
                      "слишком много редиректов (Maximum (30) redirects followed)");
        }
        EXPECT_EQ(testing::check_link(session, http.url(c.path)).status, c.check_status) << c.path;
    }
    EXPECT_EQ(http.count("GET /gone"), 1);  // /at-once's fetch ended there
    EXPECT_EQ(http.count("GET /ok"), 1);    // /soon's
    EXPECT_EQ(http.count("GET /loop-a"), 16);
}

std::string http_date(std::time_t at) {
    char text[64];
    // std::gmtime, not gmtime_r: the one form both platforms have; only this thread calls it.
    const std::tm* utc = std::gmtime(&at);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", utc);
    return text;
}

// A rate limit (429, or 503 with Retry-After) is asked again after the server's time, at most
// twice and 30 s in all; the waits are part of the result, and a limit still in force is the
// verdict with the reason.
TEST_F(LinkCheckTest, RateLimitIsAskedAgainAfterTheServersWait) {
    struct Case {
        std::string path;
        int limited_answers;  // how many requests get the limit before the page answers
        int code;
        std::string retry_after;  // "date+1": an HTTP date a second ahead; empty: none
        int status;
        std::optional<std::string> error;
        std::vector<double> waits;
    };
    const std::string limit = "Ограничение частоты запросов: ";
    const std::vector<Case> cases = {
        {"/seconds", 1, 429, "1", 200, std::nullopt, {1}},
        {"/unavailable", 1, 503, "1", 200, std::nullopt, {1}},
        {"/bare", 1, 429, "", 200, std::nullopt, {2}},
        {"/always", 9, 429, "1", 429, limit + "сервер просит подождать 1 с", {1, 1}},
        {"/hour", 9, 429, "3600", 429, limit + "сервер просит подождать 3600 с", {}},
        {"/over-bound", 9, 503, "31", 503, limit + "сервер просит подождать 31 с", {}},
        {"/date", 1, 429, "date+1", 200, std::nullopt, {}},  // waits checked below
    };
    std::map<std::string, std::atomic<int>> hits;
    for (const Case& c : cases) hits[c.path] = 0;
    LoopbackHttp http;
    http.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        const auto c = std::find_if(cases.begin(), cases.end(),
                                    [&](const Case& one) { return one.path == req.path; });
        if (hits[c->path]++ >= c->limited_answers) return;
        res.status = c->code;
        if (c->retry_after == "date+1") {
            res.set_header("Retry-After", http_date(std::time(nullptr) + 1));
        } else if (!c->retry_after.empty()) {
            res.set_header("Retry-After", c->retry_after);
        }
    });
    http.start();
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const CheckResult result = check(http.url(c.path));
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.error, c.error) << c.path;
        double waited = 0;
        if (c.retry_after == "date+1") {
            ASSERT_EQ(result.waits.size(), 1u) << c.path;
            EXPECT_LE(result.waits[0], 2) << c.path;
            waited = result.waits[0];
        } else {
            EXPECT_EQ(result.waits, c.waits) << c.path;
            for (double wait : c.waits) waited += wait;
        }
        EXPECT_GE(took, waited - 0.05) << c.path;
        EXPECT_LT(took, waited + 1.5) << c.path;
        // Each request made is a HEAD: a limit is not confirmed with a GET.
        EXPECT_EQ(http.count("HEAD " + c.path), int(result.waits.size()) + 1) << c.path;
        EXPECT_EQ(http.count("GET " + c.path), 0) << c.path;
    }
}

TEST(RetryAfter, SecondsOrAnHttpDate) {
    const long long now = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"0", 0},
        {"120", 120},
        {"Sun, 06 Nov 1994 08:50:37 GMT", 60},
        {"Sunday, 06-Nov-94 08:49:47 GMT", 10},
        {"Sun Nov  6 08:49:57 1994", 20},
        {"Sun, 06 Nov 1994 08:00:00 GMT", 0},  // past
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"soon", std::nullopt},
        {"99999999999999999999", 1e12},
    };
    for (const auto& [value, seconds] : cases)
        EXPECT_EQ(retry_after_seconds(value, now), seconds) << value;
}

TEST_F(LinkCheckTest, TlsIsVerified) {
    CheckResult result;
    {
        TlsServer tls;
        result = check(tls.url(), GENEROUS_TIMEOUT);
    }
    EXPECT_FALSE(result.status.has_value());
    EXPECT_EQ(result.error, "Ошибка соединения: сертификат TLS не доверен");
}

// The certificate's private key must not outlive the test process that made it.
TEST(TestCertificate, FolderIsRemovedWhenTheProcessEnds) {
    if (testing::on_windows()) GTEST_SKIP() << "runs itself through /proc/self/exe";
    const testing::ChildRun child = testing::run_child(
        {"/proc/self/exe", "--gtest_filter=LinkCheckTest.TlsIsVerified"}, {.limit_ms = 60000});
    ASSERT_TRUE(child.finished);
    ASSERT_EQ(child.exit_code, 0) << child.out;
    ASSERT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    EXPECT_FALSE(std::filesystem::exists(testing::TestCertificate::folder_of(child.pid)));
}

// The other side of the refusal above: on Windows the trusted roots are the system's store, so
// the same server is accepted once its certificate is trusted there.
TEST_F(LinkCheckTest, TlsTrustsWindowsOwnStore) {
    if (!testing::under_wine())
        GTEST_SKIP() << "only under Wine: Windows itself asks the user before a root is added";
    const auto& cert = testing::TestCertificate::get();
    CheckResult result;
    {
        TlsServer tls;
        ASSERT_TRUE(testing::trust_in_system_store(cert.cert_path, true));
        result = check(tls.url(), GENEROUS_TIMEOUT);
        EXPECT_TRUE(testing::trust_in_system_store(cert.cert_path, false));
    }
    EXPECT_EQ(result.status, 200) << result.error.value_or("");
}

TEST_F(LinkCheckTest, StalledTlsHandshakeIsAConnectionFailure) {
    // The TCP connection is accepted but the handshake never completes: still connecting.
    RawServer silent(RawServer::Mode::silent);
    CheckResult result = check("https://127.0.0.1:" + std::to_string(silent.port()) + "/");
    EXPECT_EQ(result.error, "Ошибка соединения: нет ответа при соединении");
}

TEST_F(LinkCheckTest, ConnectTimeOnARedirectHopIsNotTakenFromThePreviousHop) {
    // First hop connects and answers at once; the second never connects.
    RawServer no_accept(RawServer::Mode::no_accept);
    RawServer silent(RawServer::Mode::silent);
    LoopbackHttp http;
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
