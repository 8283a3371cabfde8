// tarvilon-cli as a user runs it: a child process against loopback sites.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "loopback_servers.h"
#include "multi_host_server.h"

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

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::clear_proxy_environment();
        ::unsetenv("NO_COLOR");
        site.server().Get("/", [](const auto&, httplib::Response& res) {
            res.set_content("<a href='/ok'>ok</a><a href='/gone'>gone</a>", "text/html");
        });
        site.server().Get("/ok", [](const auto&, httplib::Response& res) {
            res.set_content("<a href='/'>home</a>", "text/html");
        });
        site.server().Get("/clean", [](const auto&, httplib::Response& res) {
            res.set_content("<a href='/clean'>self</a>", "text/html");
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
    std::string rule;
    for (int i = 0; i < 72; ++i) rule += "─";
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

TEST_F(CliTest, AddressIsCompletedAsInTheWindow) {
    const std::string bare = "127.0.0.1:" + std::to_string(site.port()) + "/clean";
    testing::ChildRun run = run_cli({"--timeout", "1", "  " + bare + "  "});
    ASSERT_FALSE(run.out_lines().empty());
    EXPECT_EQ(run.out_lines()[0], "Сайт: https://" + bare);  // plain HTTP there: the fetch fails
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

TEST_F(CliTest, HelpListsOptionsWithDefaults) {
    testing::ChildRun run = run_cli({"--help"});
    for (const char* text :
         {"--delay", "по умолчанию 0.5", "--timeout", "по умолчанию 15", "--max-pages",
          "по умолчанию 500", "--parallel-hosts", "(по умолчанию 1,", "--report", "--no-color"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

TEST_F(CliTest, InterruptIsTheStopButton) {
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
    const auto dir =
        std::filesystem::temp_directory_path() / ("tarvilon-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "report.xlsx").string();
    testing::ChildRun ok = run_cli({"--delay", "0", "--report", path, site.url("/clean")});
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_EQ(ok.err, "Отчёт сохранён: " + path + "\n");
    std::ifstream file(path, std::ios::binary);
    char magic[2] = {};
    file.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "PK");

    const std::string missing = (dir / "no-such-folder" / "r.xlsx").string();
    testing::ChildRun failed = run_cli({"--delay", "0", "--report", missing, site.url("/clean")});
    EXPECT_EQ(failed.exit_code, 2);
    EXPECT_TRUE(failed.err.starts_with("Не удалось сохранить: ")) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvilon
