// Closing the window in mid-run: the program ends at once and the worker touches nothing.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "loopback_servers.h"
#include "process_end.h"
#include "ui_test_main.h"
#include "window_probe.h"

namespace tarvilon::testing {

class CloseTest : public QObject {
    Q_OBJECT

  private slots:
    // The page request hangs on a server that never answers; the process must not wait for
    // its 15-second time-out.
    void closing_mid_run_ends_the_process_at_once() {
        RawServer silent(RawServer::Mode::silent);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        child.start(UI_CLOSE_CHILD, {QString::fromStdString(silent.url("/"))});
        QVERIFY(child.waitForFinished(10000));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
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
