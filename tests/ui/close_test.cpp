// Closing the window in mid-run: the program ends at once and the worker touches nothing.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <string>
#include <thread>

#include "loopback_servers.h"
#include "process_end.h"
#include "ui_test_main.h"
#include "window_probe.h"

namespace tarvilon::testing {

namespace {

struct ChildResult {
    bool finished = false;
    int status = 0;
    std::string output;
};

// Runs `program` with `argument`, headless, and waits at most `limit_ms` for it. Spawned rather
// than forked: a fork of this multi-threaded process is not allowed under ThreadSanitizer.
ChildResult run_child(const char* program, const std::string& argument, int limit_ms) {
    ChildResult result;
    int out[2];
    if (::pipe(out) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string platform = "QT_QPA_PLATFORM=offscreen";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(platform.data());
    env.push_back(nullptr);
    std::string arg = argument;
    char* argv[] = {const_cast<char*>(program), arg.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        pollfd readable{out[0], POLLIN, 0};
        if (::poll(&readable, 1, 10) > 0) {
            char buffer[256];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0) result.output.append(buffer, std::size_t(n));
        }
        if (::waitpid(pid, &result.status, WNOHANG) == pid) {
            result.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &result.status, 0);
            break;
        }
    }
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, std::size_t(n));
    ::close(out[0]);
    return result;
}

}  // namespace

class CloseTest : public QObject {
    Q_OBJECT

  private slots:
    // The page request hangs on a server that never answers; the process must not wait for
    // its 15-second time-out.
    void closing_mid_run_ends_the_process_at_once() {
        RawServer silent(RawServer::Mode::silent);
        QElapsedTimer clock;
        clock.start();
        const ChildResult child = run_child(UI_CLOSE_CHILD, silent.url("/"), 10000);
        QVERIFY(child.finished);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(WIFEXITED(child.status));
        QCOMPARE(WEXITSTATUS(child.status), 0);
        QCOMPARE(QString::fromStdString(child.output).trimmed(),
                 QStringLiteral("closing mid-run: 1"));
    }

    void destroying_the_window_abandons_the_transfer() {
        RawServer silent(RawServer::Mode::silent);
        CrawlSettings settings;
        settings.timeout_seconds = 30;
        auto* app = new App(settings);
        app->show();
        app->url_entry->setText(QString::fromStdString(silent.url("/")));
        app->_start();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto lines = app->log->lines();
                return lines.size() >= 3 && lines[2].text.startsWith("[1] ");
            },
            5000));
        QCOMPARE(live_workers(), 1);
        delete app;
        QVERIFY(QTest::qWaitFor([] { return live_workers() == 0; }, 3000));
        // Whatever the worker posted on its way out is dropped, not run on the freed window.
        QTest::qWait(100);
    }
};

TARVILON_QTEST(CloseTest);

}  // namespace tarvilon::testing

#include "close_test.moc"
