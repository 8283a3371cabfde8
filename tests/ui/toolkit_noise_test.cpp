// A desktop program started from a terminal prints nothing it did not mean to: Qt's notes about
// a missing runtime folder and about a desktop with no web browser stay off standard error,
// while any other warning still reaches it.
#include <QFileInfo>
#include <QTest>
#include <string>

#include "child_process.h"
#include "ui_test_main.h"

namespace tarvilon::testing {

class ToolkitNoiseTest : public QObject {
    Q_OBJECT

  private slots:
    void only_the_programs_own_warnings_reach_stderr() {
        const char* xvfb_run = "/usr/bin/xvfb-run";
        if (!QFileInfo(xvfb_run).isExecutable()) QSKIP("needs xvfb-run for a real X server");
        // The X11 platform, no runtime folder, and nothing on PATH to open an address with.
        const ChildRun run = run_child(
            {xvfb_run, "-a", "/usr/bin/env", "-u", "QT_QPA_PLATFORM", "-u", "XDG_RUNTIME_DIR", "-u",
             "BROWSER", "-u", "DEFAULT_BROWSER", "-u", "XDG_CURRENT_DESKTOP", "PATH=/nonexistent",
             // Qt's X11 platform opens the session bus; libdbus keeps an allocation.
             "LSAN_OPTIONS=print_suppressions=0:suppressions=" UI_XCB_LEAKS, UI_NOISE_CHILD},
            {.limit_ms = 60000});
        QVERIFY(run.started);
        QVERIFY2(run.finished, run.err.c_str());
        QVERIFY2(run.exit_code == 0, run.err.c_str());
        QCOMPARE(QString::fromStdString(run.err),
                 QStringLiteral("a warning the program did not silence\n"));
    }
};

TARVILON_QTEST(ToolkitNoiseTest);

}  // namespace tarvilon::testing

#include "toolkit_noise_test.moc"
