// tarvilon-cli as a user runs it: a child process against loopback sites.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "child_process.h"
#include "log_rule.h"
#include "loopback_servers.h"
#include "multi_host_server.h"
#include "test_os.h"

namespace tarvilon {
namespace {

using testing::LoopbackHttp;

// Runs the command; when `interrupt_after` is non-empty, sends SIGINT once stdout has shown
// that text.
testing::ChildRun run_cli(std::vector<std::string> args, const std::string& interrupt_after = "") {
    args.insert(args.begin(), TARVILON_CLI_PATH);
    testing::ChildRun run = testing::run_child(args, {.interrupt_after = interrupt_after});
    EXPECT_TRUE(run.started);
    return run;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
    return parts;
}

// The workbook at `path` as openpyxl reads it back: one entry per row, its sheet name first.
std::vector<std::vector<std::string>> read_workbook(const std::string& path) {
    testing::ChildRun read = testing::run_child({TARVILON_PYTHON, TARVILON_READ_WORKBOOK, path});
    EXPECT_EQ(read.exit_code, 0) << "openpyxl could not read " << path << ": " << read.err;
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : read.out_lines()) rows.push_back(split(line, '\t'));
    return rows;
}

// A folder of its own for one test's files, removed afterwards.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               (name + "-" + std::to_string(testing::process_id()))) {
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::clear_proxy_environment();
        testing::unset_environment("NO_COLOR");
        site.server().Get("/", [](const auto&, httplib::Response& res) {
            res.set_content("<a href='/ok'>ok</a><a href='/gone'>gone</a>", "text/html");
        });
        site.server().Get("/ok", [](const auto&, httplib::Response& res) {
            res.set_content("<a href='/'>home</a>", "text/html");
        });
        site.server().Get("/clean", [](const auto&, httplib::Response& res) {
            res.set_content("<a href='/clean'>self</a>", "text/html");
        });
        site.server().Get("/alone", [](const auto&, httplib::Response& res) {
            res.set_content("<p>no links</p>", "text/html");
        });
        site.server().Get("/slow", [](const auto&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content("slow", "text/plain");
        });
        site.server().Get("/slow-site", [](const auto&, httplib::Response& res) {
            std::string body;
            for (int i = 0; i < 20; ++i) body += "<a href='/slow?" + std::to_string(i) + "'>s</a>";
            res.set_content(body, "text/html");
        });
        site.start();
    }
    LoopbackHttp site;
};

TEST_F(CliTest, PrintsTheRunsLogThenTheClosingLinesAndSummary) {
    testing::ChildRun run = run_cli({"--delay", "0", "--timeout", "2", site.url("/")});
    const std::string s = site.url("");
    const std::string& rule = testing::LOG_RULE;
    const std::vector<std::string> expected = {
        "Сайт: " + s + "/",
        rule,
        "[1] " + s + "/",
        "    ✓ OK [200]",
        "    ✗ [Внутренняя] [404] " + s + "/gone",
        "[2] " + s + "/ok",
        "    ✓ OK [200]",
        "[3] " + s + "/gone",
        "    ↷ Пропущено (не HTML)",  // the server's own 404 has no Content-Type
        "",
        "Анализ завершён.",
        "Готово  ·  Страниц: 3  ·  Битых: 1  ·  Внешних: 0",
    };
    EXPECT_EQ(run.out_lines(), expected);
    EXPECT_EQ(run.out.find("\x1b["), std::string::npos);  // a pipe gets no colours
    EXPECT_EQ(run.exit_code, 1);
}

// A start page behind a bot wall reached no site: the run fails naming the block, exit 1,
// instead of "done" with no links found.
TEST_F(CliTest, StartPageBehindABotWallFailsTheRun) {
    site.server().Get("/walled", [](const auto&, httplib::Response& res) {
        res.status = 403;
        res.set_header("cf-mitigated", "challenge");
        res.set_content("<a href='/challenge'>проверка</a>", "text/html");
    });
    const std::string start = site.url("/walled");
    testing::ChildRun run = run_cli({"--delay", "0", "--timeout", "2", start});
    const std::string why = "сайт блокирует автоматические проверки [403]: откройте его в браузере";
    const std::vector<std::string> expected = {
        "Сайт: " + start,
        testing::LOG_RULE,
        "[1] " + start,
        "    ✗ БИТАЯ СТРАНИЦА [403] — Сайт блокирует автоматические проверки: откройте ссылку в "
        "браузере",
        "",
        "Сайт недоступен: " + why,
        "Сайт недоступен  ·  " + why,
    };
    EXPECT_EQ(run.out_lines(), expected);
    EXPECT_EQ(run.exit_code, 1);
}

// The page limit is said in the log, as in the window.
TEST_F(CliTest, PrintsThePageLimit) {
    const std::string s = site.url("");
    const std::string& rule = testing::LOG_RULE;
    testing::ChildRun run =
        run_cli({"--delay", "0", "--timeout", "2", "--max-pages", "1", site.url("/")});
    const std::vector<std::string> expected = {
        "Сайт: " + s + "/",
        rule,
        "[1] " + s + "/",
        "    ✓ OK [200]",
        "    ✗ [Внутренняя] [404] " + s + "/gone",
        "Достигнут предел: 1 страница; остальные страницы не проверены",
        "",
        "Анализ завершён.",
        "Готово, достигнут предел: 1 страница  ·  Страниц: 1  ·  Битых: 1  ·  Внешних: 0",
    };
    EXPECT_EQ(run.out_lines(), expected);
    EXPECT_EQ(run.exit_code, 1);
}

// A page without links, and a run that checked none, are said in the log, as in the window.
TEST_F(CliTest, PrintsARunWithoutLinks) {
    const std::string s = site.url("");
    const std::string& rule = testing::LOG_RULE;
    testing::ChildRun run = run_cli({"--delay", "0", "--timeout", "2", site.url("/alone")});
    const std::vector<std::string> expected = {
        "Сайт: " + s + "/alone",
        rule,
        "[1] " + s + "/alone",
        "    ✓ OK [200]",
        "    Ссылок на странице не найдено",
        "",
        "Анализ завершён.",
        "Ссылок для проверки не найдено.",
        "Готово  ·  Страниц: 1  ·  Битых: 0  ·  Внешних: 0",
    };
    EXPECT_EQ(run.out_lines(), expected);
    EXPECT_EQ(run.exit_code, 0);
}

TEST_F(CliTest, ExitCodes) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit_code;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"no broken link", {"--delay", "0", site.url("/clean")}, 0, ""},
        {"blank address", {"  \t "}, 2, "Введите адрес сайта.\n"},
        {"no address", {}, 2, "Введите адрес сайта.\n"},
        {"unknown option", {"--fast", site.url("/")}, 2, "Неизвестный параметр: --fast"},
        {"bad number", {"--max-pages", "zero", site.url("/")}, 2, "--max-pages"},
        {"no time-out", {"--timeout", "0", site.url("/")}, 2, "--timeout"},
        {"endless delay", {"--delay", "1e300", site.url("/")}, 2, "--delay"},
        {"no check at once", {"--parallel-hosts", "0", site.url("/")}, 2, "--parallel-hosts"},
        {"too many at once", {"--parallel-hosts", "65", site.url("/")}, 2, "от 1 до 64"},
        {"parallel, no number", {"--parallel-hosts", "x", site.url("/")}, 2, "--parallel-hosts"},
        {"help", {"--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        testing::ChildRun run = run_cli(c.args);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
    }
}

// A start page that could not be loaded ends the run as a failure: the site was not reached.
TEST_F(CliTest, UnreachableStartPageEndsTheRunAsAFailure) {
    testing::RawServer no_accept(testing::RawServer::Mode::no_accept);
    testing::RawServer reset(testing::RawServer::Mode::reset);
    int closed_port;
    {
        testing::RawServer gone(testing::RawServer::Mode::silent);
        closed_port = gone.port();
    }
    struct Case {
        const char* name;
        std::string url;
        std::string reason;   // followed by the client's own words in brackets
        const char* timeout;  // only the silent server needs it short; a loaded machine is slow
    };
    const std::vector<Case> cases = {
        {"refused", "http://127.0.0.1:" + std::to_string(closed_port) + "/", "соединение отклонено",
         "10"},
        {"TLS to a plain HTTP server", "https://127.0.0.1:" + std::to_string(site.port()) + "/",
         "TLS-соединение не установлено", "10"},
        {"no answer to the connection", no_accept.url("/"), "нет ответа при соединении", "1"},
        {"reset", reset.url("/"), "соединение сброшено", "10"},
    };
    const std::string failed = "    ✗ Не удалось загрузить: ";
    for (const Case& c : cases) {
        testing::ChildRun run = run_cli({"--delay", "0", "--timeout", c.timeout, c.url});
        EXPECT_EQ(run.exit_code, 1) << c.name << "\n" << run.out;
        const std::vector<std::string> lines = run.out_lines();
        ASSERT_EQ(lines.size(), 7u) << c.name << "\n" << run.out;
        EXPECT_EQ(lines[2], "[1] " + c.url) << c.name;
        ASSERT_TRUE(lines[3].starts_with(failed)) << c.name << ": " << lines[3];
        const std::string why = lines[3].substr(failed.size());
        EXPECT_TRUE(why.starts_with(c.reason + " (") && why.ends_with(")") &&
                    why.size() > c.reason.size() + 3)
            << c.name << ": " << why;
        EXPECT_EQ(
            std::vector<std::string>(lines.begin() + 4, lines.end()),
            (std::vector<std::string>{"", "Сайт недоступен: " + why, "Сайт недоступен  ·  " + why}))
            << c.name;
    }
}

// Without this machine's certificate store nothing over https can be trusted: the texts say
// so, with the client's words naming what it looked for, instead of blaming the handshake. The
// store is hidden as on a system without it: an empty folder mounted over it, in a mount
// namespace of the command's own.
TEST_F(CliTest, MissingCertificateStoreIsNamed) {
    if (testing::on_windows()) GTEST_SKIP() << "Windows keeps its roots in the system's store";
    testing::TlsServer tls;
    LoopbackHttp own;  // routes go in before the server starts
    own.server().Get("/to-tls", [&](const auto&, httplib::Response& res) {
        res.set_content("<a href='" + tls.url() + "'>tls</a>", "text/html");
    });
    own.start();
    const std::string hide_store =
        R"sh(u=-rm; [ "$(id -u)" = 0 ] && u=-m; exec unshare "$u" -- sh -c ')sh"
        R"sh([ ! -d /etc/ssl/certs ] || mount -t tmpfs no-store /etc/ssl/certs || exit 97; )sh"
        R"sh(exec "$@"' sh "$@")sh";
    struct Case {
        const char* name;
        std::string url;
        std::string expected;  // followed by the client's words and ")" on the same line
    };
    const std::vector<Case> cases = {
        {"start page", tls.url(),
         "    ✗ Не удалось загрузить: не найдено хранилище сертификатов TLS ("},
        {"link", own.url("/to-tls"), "Ошибка соединения: не найдено хранилище сертификатов TLS ("},
    };
    for (const Case& c : cases) {
        const testing::ChildRun run =
            testing::run_child({"/bin/sh", "-c", hide_store, "sh", TARVILON_CLI_PATH, "--delay",
                                "0", "--timeout", "10", c.url},
                               {.limit_ms = 60000});
        if (run.out.empty() && (run.exit_code == 97 || run.err.starts_with("unshare:")))
            GTEST_SKIP() << "no mount namespace here: " << run.err;
        EXPECT_EQ(run.exit_code, 1) << c.name << "\n" << run.out << run.err;
        const std::size_t at = run.out.find(c.expected);
        ASSERT_NE(at, std::string::npos) << c.name << "\n" << run.out;
        const std::string rest = run.out.substr(at + c.expected.size());
        const std::string words = rest.substr(0, rest.find(')'));
        EXPECT_TRUE(!words.empty() && words.find('\n') == std::string::npos)
            << c.name << ": " << rest;
    }
}

// A start address the address parser rejects checks nothing: the run fails, it is not "done".
TEST_F(CliTest, RejectedStartAddressEndsTheRunAsAFailure) {
    const std::string typed = "http://[zz]:" + std::to_string(site.port()) + "/";
    testing::ChildRun run = run_cli({"--delay", "0", "--timeout", "1", typed});
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_EQ(run.out_lines(), (std::vector<std::string>{
                                   "",
                                   "Сайт недоступен: адрес не разобран: " + typed,
                                   "Сайт недоступен  ·  адрес не разобран: " + typed,
                               }));
}

TEST_F(CliTest, AddressIsCompletedAsInTheWindow) {
    const std::string bare = "127.0.0.1:" + std::to_string(site.port()) + "/clean";
    testing::ChildRun run = run_cli({"--timeout", "10", "--delay", "0", "  " + bare + "  "});
    const std::string& rule = testing::LOG_RULE;
    // Plain HTTP there: https cannot set up TLS, so the run goes on by http, once.
    const std::vector<std::string> lines = run.out_lines();
    ASSERT_EQ(lines.size(), 12u) << run.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"Сайт: https://" + bare, rule, "[1] https://" + bare}));
    EXPECT_TRUE(lines[3].starts_with("    ✗ Не удалось загрузить: ")) << lines[3];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{
                  "    ⚠ https недоступен, проверяю по http: http://" + bare,
                  "Сайт: http://" + bare,
                  rule,
                  "[1] http://" + bare,
                  "    ✓ OK [200]",
                  "",
                  "Анализ завершён.",
                  "Готово  ·  Страниц: 1  ·  Битых: 0  ·  Внешних: 0",
              }));
    EXPECT_EQ(run.exit_code, 0) << run.out;
}

TEST_F(CliTest, SchemesOtherThanHttpAndHttpsAreRefused) {
    const std::string host = "127.0.0.1:" + std::to_string(site.port());
    struct Case {
        std::string typed;
        int exit_code;
        std::string first_line;  // of stdout; none for a refusal
        std::string err;
    };
    const std::vector<Case> cases = {
        {"HTTP://" + host + "/clean", 0, "Сайт: http://" + host + "/clean", ""},
        {"ftp://" + host + "/", 2, "", "Проверяются только сайты http и https.\n"},
        {"Gopher://" + host + "/", 2, "", "Проверяются только сайты http и https.\n"},
    };
    for (const Case& c : cases) {
        testing::ChildRun run = run_cli({"--timeout", "1", "--delay", "0", c.typed});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.typed << "\n" << run.out << run.err;
        EXPECT_EQ(run.err, c.err) << c.typed;
        const std::vector<std::string> lines = run.out_lines();
        EXPECT_EQ(lines.empty() ? "" : lines[0], c.first_line) << c.typed;
    }
}

// When http cannot connect either, the run fails with http's reason; the fallback is tried once.
TEST_F(CliTest, HttpFallbackThatFailsTooEndsTheRunAsAFailure) {
    int closed_port;
    {
        testing::RawServer gone(testing::RawServer::Mode::silent);
        closed_port = gone.port();
    }
    const std::string bare = "127.0.0.1:" + std::to_string(closed_port) + "/";
    testing::ChildRun run = run_cli({"--timeout", "1", "--delay", "0", bare});
    EXPECT_EQ(run.exit_code, 1) << run.out;
    const std::vector<std::string> lines = run.out_lines();
    ASSERT_EQ(lines.size(), 12u) << run.out;
    EXPECT_EQ(lines[4], "    ⚠ https недоступен, проверяю по http: http://" + bare);
    EXPECT_EQ(lines[5], "Сайт: http://" + bare);
    EXPECT_EQ(lines[7], "[1] http://" + bare);
    const std::string failed = "    ✗ Не удалось загрузить: ";
    ASSERT_TRUE(lines[8].starts_with(failed)) << lines[8];
    EXPECT_EQ(lines[10], "Сайт недоступен: " + lines[8].substr(failed.size()));
}

TEST_F(CliTest, ControlCharactersFromTheSiteDoNotReachTheTerminal) {
    site.server().Get("/hostile", [](const auto&, httplib::Response& res) {
        res.set_content(
            "<a href='/a&#27;]0;TITLE&#7;b'>t</a><a href='/c\x1b[2J\xc2\x85"
            "d'>c</a>",
            "text/html");
    });
    testing::ChildRun run = run_cli({"--delay", "0", site.url("/hostile")});
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out.find('\x07'), std::string::npos);
    EXPECT_EQ(run.out.find("\xc2\x85"), std::string::npos);
    EXPECT_NE(run.out.find(site.url("/a\\x1B]0;TITLE\\x07b")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\\u0085d"), std::string::npos) << run.out;
}

TEST_F(CliTest, BidirectionalControlsFromTheSiteAreEscaped) {
    // Routes go in before the server starts: its threads read them unlocked.
    LoopbackHttp own;
    // Each control written as a character reference, then raw in the markup.
    std::string links;
    const std::vector<std::pair<int, std::string>> controls = {
        {0x061C, "\xd8\x9c"},     {0x200E, "\xe2\x80\x8e"}, {0x200F, "\xe2\x80\x8f"},
        {0x202A, "\xe2\x80\xaa"}, {0x202B, "\xe2\x80\xab"}, {0x202C, "\xe2\x80\xac"},
        {0x202D, "\xe2\x80\xad"}, {0x202E, "\xe2\x80\xae"}, {0x2066, "\xe2\x81\xa6"},
        {0x2067, "\xe2\x81\xa7"}, {0x2068, "\xe2\x81\xa8"}, {0x2069, "\xe2\x81\xa9"}};
    for (const auto& [code, raw] : controls) {
        links += "<a href='/ref/&#" + std::to_string(code) + ";gnp.exe'>r</a>";
        links += "<a href='/raw/" + raw + "gnp.exe'>r</a>";
    }
    own.server().Get("/bidi", [links](const auto&, httplib::Response& res) {
        res.set_content(links, "text/html; charset=utf-8");
    });
    own.start();
    testing::ChildRun run = run_cli({"--delay", "0", "--max-pages", "1", own.url("/bidi")});
    for (const auto& [code, raw] : controls) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", code);
        EXPECT_EQ(run.out.find(raw), std::string::npos) << hex;
        for (const char* kind : {"/ref/", "/raw/"}) {
            EXPECT_NE(run.out.find(own.url(kind) + "\\u" + hex + "gnp.exe"), std::string::npos)
                << kind << hex << "\n"
                << run.out;
        }
    }
}

TEST_F(CliTest, HelpListsOptionsWithDefaults) {
    testing::ChildRun run = run_cli({"--help"});
    for (const char* text :
         {"--delay", "по умолчанию 0.5", "--timeout", "по умолчанию 15", "--max-pages",
          "по умолчанию 500", "--parallel-hosts", "(по умолчанию 8,", "--report", "--no-color"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

TEST_F(CliTest, InterruptIsTheStopButton) {
    if (testing::under_wine())
        GTEST_SKIP() << "Wine delivers no console Ctrl+C event to a program started with pipes";
    for (const char* parallel_hosts : {"1", "4"}) {
        testing::ChildRun run =
            run_cli({"--delay", "0", "--parallel-hosts", parallel_hosts, site.url("/slow-site")},
                    "    ✓ OK [200]");
        EXPECT_EQ(run.exit_code, 130) << parallel_hosts;
        const auto lines = run.out_lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "");
        EXPECT_EQ(lines[lines.size() - 2], "Анализ прерван пользователем.");
        EXPECT_TRUE(lines.back().starts_with("Остановлено  ·  Страниц: 1  ·  ")) << lines.back();
        EXPECT_LT(site.count("HEAD /slow?19"), 1);
    }
}

// The log to a pipe is not flushed line by line, yet a reader such as `| tee` still sees each
// line while the run waits: here the line of the first link, during the second's 5 s.
TEST_F(CliTest, PipeReaderSeesEachLineWhileTheRunWaits) {
    if (testing::under_wine())
        GTEST_SKIP() << "Wine delivers no console Ctrl+C event to a program started with pipes";
    LoopbackHttp own;
    own.server().Get("/", [](const auto&, httplib::Response& res) {
        res.set_content("<a href='/ok'>ok</a><a href='/hang'>hang</a>", "text/html");
    });
    own.server().Get(
        "/ok", [](const auto&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    own.server().Get("/hang", [](const auto&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        res.set_content("late", "text/plain");
    });
    own.start();
    const testing::ChildRun run = run_cli({"--delay", "0", own.url("/")}, "    ✓ OK [200]");
    EXPECT_EQ(run.exit_code, 130) << run.out;  // stopped, so the line came before the end
    EXPECT_LT(run.seconds, 4.0);
    EXPECT_NE(run.out.find("Анализ прерван пользователем."), std::string::npos) << run.out;
}

TEST_F(CliTest, ParallelHostsPrintTheSameBytes) {
    testing::MultiHostServer hosts(3);
    std::string links;
    for (const std::string path : {"/a", "/gone", "/b", "/c"}) {
        for (int host = 1; host <= 2; ++host)
            links += "<a href='" + hosts.origin(host) + path + "'>x</a>";
    }
    hosts.server(0).Get("/", [&](const auto&, httplib::Response& res) {
        res.set_content(links + "<a href='/next'>n</a><a href='/gone'>g</a>", "text/html");
    });
    hosts.server(0).Get(
        "/next", [&](const auto&, httplib::Response& res) { res.set_content(links, "text/html"); });
    for (int host = 1; host <= 2; ++host) {
        hosts.server(host).Get(".*", [](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/gone") res.status = 404;
            res.set_content("", "text/html");
        });
    }
    hosts.start();
    const testing::ChildRun in_turn = run_cli({"--delay", "0.01", hosts.origin(0) + "/"});
    ASSERT_EQ(in_turn.exit_code, 1);
    EXPECT_EQ(in_turn.out_lines().size(), 20u) << in_turn.out;
    for (const char* parallel_hosts : {"1", "3", "16"}) {
        const testing::ChildRun run =
            run_cli({"--delay", "0.01", "--parallel-hosts", parallel_hosts, hosts.origin(0) + "/"});
        EXPECT_EQ(run.out, in_turn.out) << parallel_hosts;
        EXPECT_EQ(run.exit_code, in_turn.exit_code) << parallel_hosts;
    }
}

TEST_F(CliTest, ReportIsWrittenOrItsFailureReported) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tarvilon-cli-" + std::to_string(testing::process_id()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "report.xlsx").string();
    testing::ChildRun ok = run_cli({"--delay", "0", "--report", path, site.url("/clean")});
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_EQ(ok.err, "Отчёт сохранён: " + path + "\n");
    {
        std::ifstream file(path, std::ios::binary);  // closed before the folder goes
        char magic[2] = {};
        file.read(magic, 2);
        EXPECT_EQ(std::string(magic, 2), "PK");
    }

    // A report that cannot be written is told before the run, which then does not start: a long
    // run is not lost to a path that was wrong from the start.
    const std::size_t requests_before = site.requests().size();
    const std::string missing = (dir / "no-such-folder" / "r.xlsx").string();
    testing::ChildRun failed = run_cli({"--delay", "0", "--report", missing, site.url("/clean")});
    EXPECT_EQ(failed.exit_code, 2);
    EXPECT_TRUE(failed.err.starts_with("Не удалось сохранить: ")) << failed.err;
    EXPECT_EQ(failed.out, "");
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A folder given as the report: told in Russian, the system's words after it. (Windows words
    // it as a denied access.)
    if (!testing::on_windows()) {
        for (const std::string& folder : {dir.string(), dir.string() + "/"}) {
            testing::ChildRun into_folder =
                run_cli({"--delay", "0", "--report", folder, site.url("/clean")});
            EXPECT_EQ(into_folder.exit_code, 2);
            EXPECT_EQ(into_folder.err, "Не удалось сохранить: " + folder +
                                           ": Указана папка, а не файл (" + std::strerror(EISDIR) +
                                           ")\n");
            EXPECT_EQ(into_folder.out, "");
        }
    }
    EXPECT_EQ(site.requests().size(), requests_before);
    std::filesystem::remove_all(dir);
}

TEST_F(CliTest, PasswordsStayHiddenAndApartInLogAndReport) {
    // Routes go in before the server starts: its threads read them unlocked.
    LoopbackHttp own;
    const std::string host = "127.0.0.1:" + std::to_string(own.port());
    // The same address with two passwords: the server takes one and refuses the other.
    own.server().Get("/x", [](const httplib::Request& req, httplib::Response& res) {
        res.status = req.get_header_value("Authorization") == "Basic dTphbHBoYS1wYXNz" ? 200 : 401;
    });
    // A server's Location with a password and a host name that is no valid IDNA.
    own.server().Get("/leak", [](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "http://leak:s3cr3t@a..\xc3\xa9/");
    });
    own.server().Get("/pw", [host](const auto&, httplib::Response& res) {
        res.set_content("<a href='http://u:alpha-pass@" + host +
                            "/x'>a</a><a href='http://u:beta-pass@" + host +
                            "/x'>b</a><a href='/leak'>l</a>",
                        "text/html");
    });
    own.start();
    TempFolder folder("tarvilon-cli-passwords");
    const std::string path = (folder.path / "report.xlsx").string();
    testing::ChildRun run =
        run_cli({"--delay", "0", "--timeout", "2", "--report", path, own.url("/pw")});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    // openpyxl is this machine's: a Windows build's workbook is read back by report_tests.
    const auto rows =
        testing::on_windows() ? std::vector<std::vector<std::string>>{} : read_workbook(path);

    for (const char* secret : {"alpha-pass", "beta-pass", "s3cr3t"}) {
        EXPECT_EQ(run.out.find(secret), std::string::npos) << secret << "\n" << run.out;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << secret;
        for (const auto& row : rows)
            for (const std::string& cell : row)
                EXPECT_EQ(cell.find(secret), std::string::npos) << row[0] << ": " << cell;
    }
    // The refused redirect is told with the password hidden, on the check and the page line.
    const std::string refused = "имя хоста: http://leak:***~";
    EXPECT_NE(run.out.find("    ✗ [Внутренняя] [Недопустимое " + refused), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("    ✗ Не удалось загрузить: недопустимое " + refused),
              std::string::npos);

    if (testing::on_windows()) return;
    // Two links, two rows, told apart by the tag that stands for the password.
    const std::regex shown(R"(http://u:\*\*\*~[0-9a-f]{8}@127\.0\.0\.1:\d+/x)");
    std::vector<std::vector<std::string>> x_rows;
    for (auto row : rows) {
        // Seven columns; the reader's line drops empty ones at its end.
        row.resize(8);
        if (row[0] == "Все ссылки" && std::regex_match(row[2], shown)) x_rows.push_back(row);
    }
    ASSERT_EQ(x_rows.size(), 2u);
    EXPECT_NE(x_rows[0][2], x_rows[1][2]);
    EXPECT_EQ(std::vector<std::string>(x_rows[0].begin() + 3, x_rows[0].end()),
              (std::vector<std::string>{"401", "Битая", "Внешняя", "", ""}));
    EXPECT_EQ(std::vector<std::string>(x_rows[1].begin() + 3, x_rows[1].end()),
              (std::vector<std::string>{"200", "Рабочая", "Внешняя", "", ""}));
}

// The report's summary tells what the run was: when it ran, how many pages, how it ended.
TEST_F(CliTest, ReportSummaryTellsHowTheRunEnded) {
    if (testing::on_windows()) GTEST_SKIP() << "read back by openpyxl, which is this machine's";
    int closed_port;
    {
        testing::RawServer gone(testing::RawServer::Mode::silent);
        closed_port = gone.port();
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string interrupt_after;
        std::string pages;
        std::string ending;  // the start of the "Итог" text
    };
    const std::vector<Case> cases = {
        {"completed", {site.url("/clean")}, "", "1", "Завершена: проверены все найденные страницы"},
        {"the limit, with nothing left over",
         {"--max-pages", "1", site.url("/clean")},
         "",
         "1",
         "Завершена: проверены все найденные страницы"},
        {"the limit, with pages left",
         {"--max-pages", "2", site.url("/")},
         "",
         "2",
         "Остановлена на пределе страниц (2): остальные страницы сайта не проверены"},
        {"stopped", {site.url("/slow-site")}, "    ✓ OK [200]", "1", "Остановлена пользователем"},
        {"failed",
         {"http://127.0.0.1:" + std::to_string(closed_port) + "/"},
         "",
         "1",
         "Не удалась: сайт недоступен: соединение отклонено ("},
    };
    const std::regex moment(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)");
    const std::regex duration(R"(менее 1 с|\d+ с|\d+ мин \d\d с)");
    TempFolder folder("tarvilon-cli-summary");
    for (const Case& c : cases) {
        if (!c.interrupt_after.empty() && testing::under_wine()) continue;
        const std::string path = (folder.path / (std::string(c.name) + ".xlsx")).string();
        std::vector<std::string> args = {"--delay", "0", "--timeout", "1", "--report", path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testing::ChildRun run = run_cli(args, c.interrupt_after);
        ASSERT_NE(run.err.find("Отчёт сохранён: "), std::string::npos) << c.name << run.err;
        std::map<std::string, std::string> facts;
        for (const auto& row : read_workbook(path)) {
            if (row.size() >= 3 && row[0] == "Сводка") facts[row[1]] = row[2];
        }
        EXPECT_EQ(facts["Адрес сайта"], c.args.back()) << c.name;
        EXPECT_TRUE(std::regex_match(facts["Начало проверки"], moment)) << c.name;
        EXPECT_TRUE(std::regex_match(facts["Окончание проверки"], moment)) << c.name;
        EXPECT_TRUE(std::regex_match(facts["Длительность"], duration))
            << c.name << ": " << facts["Длительность"];
        EXPECT_EQ(facts["Просмотрено страниц"], c.pages) << c.name;
        EXPECT_TRUE(facts["Итог"].starts_with(c.ending)) << c.name << ": " << facts["Итог"];
    }
}

// A link moved twice and then gone: the report says where it ended and after how many hops,
// and the occurrence shows the text of its anchor, its markup dropped and references decoded.
TEST_F(CliTest, ReportTellsWhereARedirectLedAndWhatTheLinkShows) {
    if (testing::on_windows()) GTEST_SKIP() << "read back by openpyxl, which is this machine's";
    LoopbackHttp own;
    own.server().Get("/", [](const auto&, httplib::Response& res) {
        res.set_content("<a href='/old'>Новости <b>и</b> &amp;&#32;события</a>", "text/html");
    });
    own.server().Get("/old", [](const auto&, httplib::Response& res) {
        res.status = 301;
        res.set_header("Location", "/moved-away");
    });
    own.server().Get("/moved-away", [](const auto&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/gone");
    });
    own.server().Get("/gone", [](const auto&, httplib::Response& res) {
        res.status = 404;
        res.set_content("нет", "text/plain");
    });
    own.start();
    TempFolder folder("tarvilon-cli-redirects");
    const std::string path = (folder.path / "report.xlsx").string();
    const std::string s = own.url("");
    const testing::ChildRun run = run_cli({"--delay", "0", "--report", path, s + "/"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    // The log tells the link and its status, as it always has.
    EXPECT_NE(run.out.find("    ✗ [Внутренняя] [404] " + s + "/old\n"), std::string::npos)
        << run.out;
    std::vector<std::vector<std::string>> broken, all;
    for (auto row : read_workbook(path)) {
        row.resize(10);  // the reader's line drops empty cells at its end
        if (row[0] == "Битые ссылки" && row[3] == s + "/old") broken.push_back(row);
        if (row[0] == "Все ссылки" && row[2] == s + "/old") all.push_back(row);
    }
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(broken[0].begin() + 4, broken[0].end()),
              (std::vector<std::string>{"Внутренняя", "404", "", "Новости и & события", s + "/gone",
                                        "2"}));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(all[0].begin() + 3, all[0].begin() + 9),
              (std::vector<std::string>{"404", "Битая", "Внутренняя", "", s + "/gone", "2"}));
}

// A page reset mid-body is a broken page in the report, with its reason, though its link
// answered 200; the summary tells how many pages could not be read.
TEST_F(CliTest, ReportTellsAPageThatCouldNotBeLoaded) {
    if (testing::on_windows()) GTEST_SKIP() << "read back by openpyxl, which is this machine's";
    testing::RawServer server([](testing::Socket fd, const std::atomic<bool>& stopping) {
        for (;;) {
            const std::string head = testing::read_request_head(fd);
            if (head.empty() || stopping) return;
            if (head.starts_with("GET / ")) {
                const std::string page = "<a href='/reset'>сброс</a>";
                testing::send_all(fd,
                                  "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                  "Content-Length: " +
                                      std::to_string(page.size()) + "\r\n\r\n" + page);
                continue;
            }
            testing::send_all(fd,
                              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                              "1000\r\n\r\n");
            if (head.starts_with("HEAD ")) continue;
            testing::send_all(fd, std::string(100, 'x'));
            testing::pause_unless(stopping, 100);
            testing::reset_on_close(fd);
            return;
        }
    });
    TempFolder folder("tarvilon-cli-not-loaded");
    const std::string path = (folder.path / "report.xlsx").string();
    const testing::ChildRun run =
        run_cli({"--delay", "0", "--timeout", "2", "--report", path, server.url("/")});
    EXPECT_EQ(run.exit_code, 1) << run.out;
    const std::string reason = "соединение сброшено (Recv failure: Connection reset by peer)";
    EXPECT_NE(run.out.find("    ✗ Не удалось загрузить: " + reason), std::string::npos) << run.out;
    std::map<std::string, std::string> facts;
    std::vector<std::string> reset_row;
    for (auto row : read_workbook(path)) {
        if (row.size() >= 3 && row[0] == "Сводка") facts[row[1]] = row[2];
        row.resize(9);  // eight columns; the reader's line drops empty ones at its end
        if (row[0] == "Все ссылки" && row[2] == server.url("/reset")) reset_row = row;
    }
    EXPECT_EQ(facts["Итог"],
              "Завершена: проверены все найденные страницы; не удалось загрузить 1 страницу");
    // The reason again in "Ошибка", as for every broken address.
    ASSERT_EQ(reset_row.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(reset_row.begin() + 3, reset_row.end()),
              (std::vector<std::string>{reason, "Битая", "Внутренняя", reason, "", ""}));
}

TEST_F(CliTest, ArgumentThatIsNotUtf8IsRefused) {
    if (testing::on_windows())
        GTEST_SKIP() << "Windows passes arguments as UTF-16: no byte that is not UTF-8 arrives";
    TempFolder folder("tarvilon-cli-bytes");
    const std::string path = (folder.path / "report.xlsx").string();
    const std::string prefix = "http://127.0.0.1:" + std::to_string(site.port()) + "/";
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{"--report", path, prefix + "\xff\xfe?q=\xc3"}, prefix + "\\xFF\\xFE?q=\\xC3"},
        {{"--report", path + "\xed\xa0\x80", prefix}, path + "\\xED\\xA0\\x80"},  // a surrogate
        {{"--delay", "0\xc0\xb0", prefix}, "0\\xC0\\xB0"},                        // overlong
    };
    for (const Case& c : cases) {
        testing::ChildRun run = run_cli(c.args);
        EXPECT_EQ(run.exit_code, 2) << c.shown;
        EXPECT_TRUE(run.err.starts_with("Аргумент не в кодировке UTF-8: " + c.shown + "\n"))
            << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(site.requests().size(), 0u);
    }
    // A password in the address is hidden here as in every other line.
    const std::string with_password = "http://u:p\xffw@127.0.0.1:" + std::to_string(site.port());
    testing::ChildRun run = run_cli({with_password + "/"});
    EXPECT_EQ(run.exit_code, 2);
    const std::string refusal = "Аргумент не в кодировке UTF-8: ";
    ASSERT_TRUE(run.err.starts_with(refusal)) << run.err;
    EXPECT_TRUE(
        std::regex_search(run.err.substr(refusal.size()),
                          std::regex(R"(^http://u:\*\*\*~[0-9a-f]{8}@127\.0\.0\.1:\d+/\n)")))
        << run.err;
    EXPECT_EQ(run.err.find("p\\xFFw"), std::string::npos) << run.err;
    EXPECT_EQ(site.requests().size(), 0u);
}

TEST_F(CliTest, TerminationEndsACheckThatNeverEndsAtOnce) {
    if (testing::on_windows()) GTEST_SKIP() << "Windows sends no termination request";
    // Routes go in before the server starts: its threads read them unlocked.
    LoopbackHttp own;
    // A link whose server sends a header line every 0.1 s for ever, within the 30 s time-out,
    // so that its check would last 4 times that; the stop comes while its check waits.
    std::atomic<bool> asked{false};
    testing::RawServer endless([&](testing::Socket fd, const std::atomic<bool>& stopping) {
        testing::read_request_head(fd);
        asked = true;
        if (!testing::send_all(fd, "HTTP/1.1 200 OK\r\n")) return;
        while (testing::pause_unless(stopping, 100) && testing::send_all(fd, "X-Wait: 1\r\n")) {
        }
    });
    own.server().Get("/endless-link", [&](const auto&, httplib::Response& res) {
        res.set_content("<a href='" + endless.url("/") + "'>e</a><a href='/ok'>ok</a>",
                        "text/html");
    });
    own.start();
    const auto started = std::chrono::steady_clock::now();
    testing::ChildRun run = testing::run_child(
        {TARVILON_CLI_PATH, "--delay", "0", "--timeout", "30", own.url("/endless-link")},
        {.limit_ms = 6000,
         .interrupt_when = [&] { return asked.load(); },
         .interrupt_signal = SIGTERM});
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(run.finished) << "still running after 6 s";
    EXPECT_EQ(run.exit_code, 130);
    EXPECT_LT(took, 2);
    // The check in flight ended unfinished and left no line and no record; nothing came after
    // it.
    const auto lines = run.out_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], "    ✓ OK [200]");
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_EQ(lines[lines.size() - 2], "Анализ прерван пользователем.");
    EXPECT_EQ(lines.back(), "Остановлено  ·  Страниц: 1  ·  Битых: 0  ·  Внешних: 0");
    EXPECT_EQ(own.count("HEAD /ok"), 0);
}

// A site whose report takes a while to write: 50 pages, each with the same 2,000 broken
// external links, so 100,000 records.
struct LargeReportSite {
    static constexpr int PAGES = 50;
    LoopbackHttp own;
    LoopbackHttp other;
    LargeReportSite() {
        std::string links;
        for (int i = 0; i < 2000; ++i)
            links += "<a href='" + other.url("/x/" + std::to_string(i)) + "'>x</a>";
        own.server().Get(R"(/p/(\d+))", [links](const httplib::Request& req,
                                                httplib::Response& res) {
            const int page = std::stoi(req.matches[1]);
            const std::string next =
                page + 1 < PAGES ? "<a href='/p/" + std::to_string(page + 1) + "'>next</a>" : "";
            res.set_content(next + links, "text/html");
        });
        other.server().Get(R"(/x/\d+)", [](const auto&, httplib::Response& res) {
            res.status = 404;
            res.set_content("gone", "text/plain");
        });
        own.start();
        other.start();
    }
    std::string url() const { return own.url("/p/0"); }
    static constexpr const char* DONE =
        "Готово  ·  Страниц: 50";  // the run's end, before the report
};

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A termination request while the report is written ends the run at the second one, and the
// half-written file beside the report goes with it.
TEST_F(CliTest, TerminationWhileTheReportIsWrittenLeavesNoFile) {
    if (testing::on_windows()) GTEST_SKIP() << "Windows sends no termination request";
    LargeReportSite large;
    TempFolder folder("tarvilon-cli-term");
    const std::string path = (folder.path / "report.xlsx").string();
    // The first request is the stop button, which the written run no longer heeds; the second
    // comes while the report is still being written.
    testing::ChildRun run =
        testing::run_child({TARVILON_CLI_PATH, "--delay", "0", "--report", path, large.url()},
                           {.limit_ms = 60000,
                            .interrupt_after = LargeReportSite::DONE,
                            .interrupt_signal = SIGTERM,
                            .interrupt_again_ms = 50});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 130) << run.err;
    EXPECT_EQ(names_in(folder.path), std::vector<std::string>{});
}

// The terminal closed, or the reader of the log gone (`| head -n 2`), is the stop button: the
// run ends as stopped and its report is still written, with nothing left beside it.
TEST_F(CliTest, LostTerminalOrLogIsTheStopButton) {
    if (testing::on_windows()) GTEST_SKIP() << "no hang-up, and no pipe closed early, there";
    // A line every 0.3 s: each link is broken, and slow to say so.
    LoopbackHttp own;
    own.server().Get("/broken-site", [](const auto&, httplib::Response& res) {
        std::string body;
        for (int i = 0; i < 20; ++i) body += "<a href='/gone?" + std::to_string(i) + "'>g</a>";
        res.set_content(body, "text/html");
    });
    own.server().Get("/gone", [](const auto&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.status = 404;
    });
    own.start();
    struct Case {
        const char* name;
        testing::ChildOptions options;
    };
    const std::vector<Case> cases = {
        {"hang-up", {.interrupt_after = "    ✗ ", .interrupt_signal = testing::HANG_UP_SIGNAL}},
        // A terminal that goes away hangs up more than once.
        {"hang-ups",
         {.interrupt_after = "    ✗ ",
          .interrupt_signal = testing::HANG_UP_SIGNAL,
          .interrupt_again_ms = 20}},
        {"log closed after the first line", {.close_out_after = "Сайт: "}},
        {"log closed after a broken link", {.close_out_after = "    ✗ "}},
    };
    TempFolder folder("tarvilon-cli-lost");
    for (const Case& c : cases) {
        const std::string name = std::string(c.name) + ".xlsx";
        const std::string path = (folder.path / name).string();
        testing::ChildOptions options = c.options;
        options.limit_ms = 60000;
        const testing::ChildRun run = testing::run_child(
            {TARVILON_CLI_PATH, "--delay", "0", "--report", path, own.url("/broken-site")},
            options);
        EXPECT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exit_code, 130) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("Отчёт сохранён: " + path), std::string::npos)
            << c.name << ": " << run.err;
        std::map<std::string, std::string> facts;
        for (const auto& row : read_workbook(path))
            if (row.size() >= 3 && row[0] == "Сводка") facts[row[1]] = row[2];
        EXPECT_TRUE(facts["Итог"].starts_with("Остановлена пользователем"))
            << c.name << ": " << facts["Итог"];
        EXPECT_EQ(names_in(folder.path), std::vector<std::string>{name}) << c.name;
        std::filesystem::remove(path);
        EXPECT_LT(own.count("HEAD /gone?19"), 1) << c.name;  // stopped early
    }
}

// The run has ended when the terminal goes away during the export: the hang-up is the stop
// button that the written run no longer heeds, however often it comes, and the report is
// written whole.
TEST_F(CliTest, HangUpWhileTheReportIsWrittenKeepsTheReport) {
    if (testing::on_windows()) GTEST_SKIP() << "Windows sends no hang-up";
    LargeReportSite large;
    TempFolder folder("tarvilon-cli-hup");
    const std::string path = (folder.path / "report.xlsx").string();
    testing::ChildRun run =
        testing::run_child({TARVILON_CLI_PATH, "--delay", "0", "--report", path, large.url()},
                           {.limit_ms = 60000,
                            .interrupt_after = LargeReportSite::DONE,
                            .interrupt_signal = testing::HANG_UP_SIGNAL,
                            .interrupt_again_ms = 50});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 1) << run.err;  // broken links found, as after Ctrl+C there
    EXPECT_NE(run.err.find("Отчёт сохранён: " + path), std::string::npos) << run.err;
    EXPECT_EQ(names_in(folder.path), std::vector<std::string>{"report.xlsx"});
}

// A run killed during its export leaves its temporary file; the next export into that folder
// removes it, since its process is gone.
TEST_F(CliTest, KilledExportsFileIsRemovedByTheNextExport) {
    if (testing::on_windows()) GTEST_SKIP() << "killed through a POSIX signal";
    LargeReportSite large;
    TempFolder folder("tarvilon-cli-kill");
    const auto temp_there = [&] {
        for (const std::string& name : names_in(folder.path))
            if (name.ends_with(".tmp")) return true;
        return false;
    };
    const testing::ChildRun killed =
        testing::run_child({TARVILON_CLI_PATH, "--delay", "0", "--report",
                            (folder.path / "r.xlsx").string(), large.url()},
                           {.limit_ms = 60000,
                            .interrupt_when = temp_there,
                            .interrupt_signal = testing::KILL_SIGNAL});
    ASSERT_EQ(killed.exit_code, 128 + testing::KILL_SIGNAL);
    // One temporary file of the killed process (the check of the path before the run made and
    // removed one of its own, so the number is not known).
    const std::vector<std::string> left = names_in(folder.path);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".r.xlsx." + std::to_string(killed.pid) + ".") &&
                left[0].ends_with(".tmp"))
        << left[0];
    const testing::ChildRun next = run_cli(
        {"--delay", "0", "--report", (folder.path / "next.xlsx").string(), site.url("/clean")});
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(names_in(folder.path), std::vector<std::string>{"next.xlsx"});
}

// The path reaches the writer intact from the command line, on Windows through the wide one.
TEST_F(CliTest, ReportIntoACyrillicFolder) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tarvilon-cli-" + std::to_string(testing::process_id())) /
                     std::filesystem::path(u8"Отчёты");
    std::filesystem::create_directories(dir);
    const std::filesystem::path target = dir / std::filesystem::path(u8"отчёт за май.xlsx");
    const std::u8string utf8 = target.u8string();
    const std::string path(utf8.begin(), utf8.end());
    testing::ChildRun run = run_cli({"--delay", "0", "--report", path, site.url("/clean")});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "Отчёт сохранён: " + path + "\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(target));
    std::filesystem::remove_all(dir.parent_path());
}

}  // namespace
}  // namespace tarvilon
