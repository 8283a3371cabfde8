// Closing the window in mid-run: the program ends at once and the worker touches nothing.
#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "child_process.h"
#include "loopback_servers.h"
#include "process_end.h"
#include "test_os.h"
#include "ui_test_main.h"
#include "walk/run.h"
#include "window_probe.h"

namespace tarvilon::testing {

namespace {

// The program's own start and end, headless, given at most `limit_ms`. No runtime folder is
// named, as in a bare terminal session: Qt notes that on standard error unless the program keeps
// it off. An empty value counts as none for Qt; it goes into this process's own environment,
// which the child inherits, because an added variable would not replace one already there.
ChildRun run_close_child(const std::string& argument, int limit_ms) {
    const char* inherited = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtime_folder = inherited ? inherited : "";
    set_environment("XDG_RUNTIME_DIR", "", true);
    ChildRun run =
        run_child({UI_CLOSE_CHILD, argument},
                  {.extra_environment = {"QT_QPA_PLATFORM=offscreen"}, .limit_ms = limit_ms});
    if (inherited) {
        set_environment("XDG_RUNTIME_DIR", runtime_folder.c_str(), true);
    } else {
        unset_environment("XDG_RUNTIME_DIR");
    }
    return run;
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
        const ChildRun child = run_close_child(silent.url("/"), 10000);
        QVERIFY(child.finished);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(child.exit_code, 0);
        QCOMPARE(QString::fromStdString(child.out).trimmed(), QStringLiteral("closing mid-run: 1"));
        QVERIFY2(child.err.find("XDG_RUNTIME_DIR") == std::string::npos, child.err.c_str());
    }

    void destroying_the_window_abandons_the_transfer() {
        RawServer silent(RawServer::Mode::silent);
        CrawlSettings settings;
        settings.timeout_seconds = 30;
        auto* app = new App(settings);
        app->show();
        app->url_entry->setText(QString::fromStdString(silent.url("/")));
        app->start_run();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto lines = app->log->lines();
                return lines.size() >= 3 && lines[2].text.startsWith("[1] ");
            },
            5000));
        QCOMPARE(live_workers(), 1);
        const std::weak_ptr<const Run> run_state = app->run_watch();
        delete app;
        QVERIFY(QTest::qWaitFor([] { return live_workers() == 0; }, 3000));
        // Whatever the worker posted on its way out is dropped, not run on the freed window (a
        // run would be a use after free under ASan), and nothing holds the run's state any more.
        QTest::qWait(100);
        QVERIFY(run_state.expired());
    }
};

TARVILON_QTEST(CloseTest);

}  // namespace tarvilon::testing

#include "close_test.moc"
