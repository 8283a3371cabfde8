// Run control end to end: the real window, the real crawler, a site on loopback.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <string>

#include "fixture_site.h"
#include "log_rule.h"
#include "mixed_site.h"
#include "process_end.h"
#include "theme.h"
#include "ui_test_main.h"
#include "walk/run.h"
#include "window_probe.h"

namespace tarvilon::testing {

namespace {

// Fixes the first argument of fast_settings at 0.5 and leaves the delay to the caller. Tests that
// act in the middle of a run pass 0.05, which spreads the 40 links of /many over two seconds or
// more; the tests that wait on a silent server call fast_settings with 30 themselves.
CrawlSettings quick_settings(double delay = 0.01) { return fast_settings(0.5, delay); }

QString q(const std::string& text) { return QString::fromStdString(text); }

const QString RULE = q(LOG_RULE);

// Closes the next message box that opens and reports its title and text.
struct MessageBoxCloser {
    // Both strings stay empty until a box has been closed, so comparing them with the expected
    // words also fails when no box opened.
    QString title;
    QString text;
    // The connection ends with the timer, and the timer with this object, so the captured pointer
    // is not used after the closer is gone.
    QTimer timer;
    MessageBoxCloser() {
        // The tests read the title right after the click that opens the box, so the box has to be
        // closed while that click is still being handled. Polling from a timer does this: it fires
        // inside the event loop the box runs.
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                // The application window is a top-level widget as well and gives a null cast here;
                // a box that exists but is not shown is passed over too.
                if (!box || !box->isVisible()) continue;
                // Title and text are read before done(), because the box need not outlive the end
                // of its own event loop.
                title = box->windowTitle();
                text = box->text();
                // One closer answers one box. A second box would stay open, so a test that expects
                // several creates a new closer for each.
                timer.stop();
                box->done(QMessageBox::Ok);
                // Leaving at once matters: the list was taken before the box closed, and its
                // remaining pointers may no longer be valid.
                return;
            }
        });
        // Polling begins with construction, so the closer has to be created before the click that
        // opens the box.
        timer.start();
    }
};

// Waits by running the event loop, which lets the messages of the crawl reach the window. False
// means the time ran out, so callers have to check the result. With no run in progress it returns
// true at once, which is why it is called only after a start has taken effect.
bool wait_for_end(App& app, int ms = 15000) {
    return QTest::qWaitFor([&] { return !app.run_in_progress(); }, ms);
}

bool log_contains(App& app, const QString& part) {
    // A plain substring search: "/b1" would also match "/b10". The tests use it to learn that a
    // run has got at least that far, not to count lines.
    for (const auto& line : app.log->lines())
        if (line.text.contains(part)) return true;
    return false;
}

}  // namespace

// QTest calls each private slot as a test of its own; a slot ending in _data supplies the rows for
// the slot of the same name. The slots create their server before the window, so the window is
// destroyed first and never outlives the site it crawls.
class RunControlTest : public QObject {
    Q_OBJECT

  private slots:
    void whole_run_from_return_key() {
        FixtureSite fixture;
        App app(quick_settings());
        app.show();
        // The four flags and the progress text form one snapshot. A finished run with something to
        // export differs from this idle state in the third flag and in the text.
        const Controls idle{true, false, false, true, ""};
        QCOMPARE(controls_of(app), idle);

        const QString start = q(fixture.url("/"));
        app.url_entry->setText(start);
        QTest::keyClick(app.url_entry, Qt::Key_Return);
        // Nothing waits between the key press and this check, so starting has to switch the
        // controls and clear the counters within the same call, not when the first progress
        // arrives.
        QCOMPARE(controls_of(app), (Controls{false, true, false, false, "Анализ запущен…"}));
        QCOMPARE(counters_of(app), ZERO_COUNTERS);

        QVERIFY(wait_for_end(app));
        const QString p = q(fixture.url(""));
        // The order is that of the walk: the links reported for a page stand under it, then the
        // queued internal addresses follow as pages 2 to 5. The external address is checked but
        // gets no page number. The working links /a and /doc.pdf have no link line and show up
        // only as pages.
        const std::vector<ExpectedLine> expected{
            {"Сайт: " + start, LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + p + "/", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"    ✗ [Внутренняя] [404] " + p + "/missing", LogTag::broken},
            {"    ↗ [Внешняя] [200] " + q(fixture.other_url("/ext")), LogTag::external},
            {"    ✗ [Внутренняя] [Таймаут] " + p + "/slow", LogTag::broken},
            {"[2] " + p + "/a", LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"[3] " + p + "/missing", LogTag::page},
            {"    ✗ БИТАЯ СТРАНИЦА [404]", LogTag::broken},
            {"[4] " + p + "/slow", LogTag::page},
            {"    ✗ Не удалось загрузить: ", LogTag::broken, true},
            {"[5] " + p + "/doc.pdf", LogTag::page},
            {"    ↷ Пропущено (не HTML)", LogTag::skip},
            {"", LogTag::none},
            {"Анализ завершён.", LogTag::ok},
            {"Нажмите «Выгрузить в Excel» для сохранения отчёта.", LogTag::warn},
        };
        QCOMPARE(log_as_text(app.log->lines(), expected), expected_as_text(expected));
        // Element 12 is the line for the page /slow, marked above as a prefix because the wording
        // of the reason is left open. This check demands that some reason follows it. The index
        // has to move along if lines are added before it.
        QVERIFY(app.log->lines()[12].text.size() > expected[12].text.size());
        // The page that could not be loaded counts as broken too.
        QCOMPARE(counters_of(app), (QStringList{"Страниц: 5", "Битых: 4", "Внешних: 1"}));
        QCOMPARE(controls_of(app), (Controls{true, false, true, true,
                                             "Готово  ·  Страниц: 5  ·  Битых: 4  ·  Внешних: 1"}));
        QVERIFY(app.run().finished());
        // An address that is already complete stays in the field exactly as it was entered.
        QCOMPARE(app.url_entry->text(), start);
    }

    // Return in the focused field starts the run without handing the keyboard to the stop
    // button, and the field has the focus back when the run ends.
    void return_leaves_the_focus_off_the_stop_button() {
        FixtureSite fixture;
        App app(quick_settings());
        app.show();
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // focus checks below need an active window first.
        QVERIFY(QTest::qWaitForWindowActive(&app));
        app.url_entry->setFocus();
        QTRY_COMPARE(app.address_field->rim(), theme::C_BLUE);

        app.url_entry->setText(q(fixture.url("/")));
        QTest::keyClick(app.url_entry, Qt::Key_Return);
        QVERIFY(app.run_in_progress());
        // Starting disables the address field, and Qt hands the focus of a disabled widget on to
        // another one. The test looks at where it went instead of assuming a particular widget.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr);
        QVERIFY2(!qobject_cast<QAbstractButton*>(focus), focus->metaObject()->className());
        // Space clicks a focused button. Had the focus slipped to the stop button, this key would
        // stop the run, and the next check would see the request.
        QTest::keyClick(focus, Qt::Key_Space);
        QVERIFY(!app.run().stop_requested());
        QCOMPARE(controls_of(app), (Controls{false, true, false, false, "Анализ запущен…"}));

        QVERIFY(wait_for_end(app));
        QVERIFY(app.progress_label->text().startsWith("Готово"));
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app.url_entry));
        QCOMPARE(app.address_field->rim(), theme::C_BLUE);

        // Return starts the next run straight away; focus put elsewhere meanwhile stays there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(app.run_in_progress());
        // The focus is moved while the run is going, so the end of the run may return it to the
        // address field only if nobody has placed it elsewhere.
        app.log->setFocus();
        QVERIFY(wait_for_end(app));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(app.log));
        QCOMPARE(app.address_field->rim(), theme::C_BORDER);
    }

    // The window's buttons answer Return and the keypad's Enter when they have the focus: the
    // start button starts a run, the stop button stops it.
    void enter_on_the_focused_start_and_stop_buttons() {
        FixtureSite fixture;
        // The longer delay keeps the run going while the focus is moved to the stop button and the
        // key is pressed.
        App app(quick_settings(0.05));
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        app.url_entry->setText(q(fixture.url("/many")));
        app.btn_start->button()->setFocus(Qt::TabFocusReason);
        // Key_Enter with the keypad modifier and Key_Return are different keys to Qt. This press
        // covers the first and the one on the stop button covers the second.
        QTest::keyClick(app.btn_start->button(), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(app.run_in_progress());
        QVERIFY(!app.run().stop_requested());

        // A disabled widget does not take the focus, so this has to come after the run has
        // started; the next line confirms that the focus arrived.
        app.btn_stop->button()->setFocus(Qt::TabFocusReason);
        QVERIFY(app.btn_stop->button()->hasFocus());
        QTest::keyClick(app.btn_stop->button(), Qt::Key_Return);
        QVERIFY(app.run().stop_requested());
        QVERIFY(!app.btn_stop->button()->isEnabled());
        QVERIFY(wait_for_end(app));
        // The export hint follows when the first page was read before the stop.
        QVERIFY(log_contains(app, "Анализ прерван пользователем."));
    }

    // Esc stops a run wherever the focus is, as the stop button does; outside a run, and while
    // stopping, it changes nothing.
    void escape_stops_a_run_and_nothing_else() {
        FixtureSite fixture;
        App app(quick_settings(0.05));
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        const QString start = q(fixture.url("/many"));
        app.url_entry->setText(start);
        app.url_entry->setFocus();
        // Looks up the focused widget anew at each press, so the test chooses the receiver with
        // setFocus() beforehand.
        const auto press_escape = [] {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus != nullptr);
            QTest::keyClick(focus, Qt::Key_Escape);
        };

        const Controls idle = controls_of(app);
        press_escape();
        QCOMPARE(controls_of(app), idle);
        QCOMPARE(app.url_entry->text(), start);
        QVERIFY(!app.run().stop_requested());
        QVERIFY(app.log->lines().empty());

        app.start_run();
        // "/b2" in the log shows that the crawl is well under way, so the stop below meets a
        // working run and not one that is still starting.
        QVERIFY(QTest::qWaitFor([&] { return log_contains(app, "/b2"); }, 10000));
        app.log->setFocus();
        press_escape();
        QVERIFY(app.run().stop_requested());
        QVERIFY(!app.btn_stop->button()->isEnabled());
        // The request only marks the run as stopping; it ends later, when the event loop delivers
        // the end. That leaves a moment in which a second Esc can be tried.
        QVERIFY(app.run_in_progress());
        const Controls stopping = controls_of(app);
        press_escape();
        QCOMPARE(controls_of(app), stopping);

        QVERIFY(wait_for_end(app));
        const auto lines = app.log->lines();
        // The line is searched for and not expected at the very end, because the export hint may
        // follow it.
        QVERIFY(std::find(lines.begin(), lines.end(),
                          LogLine{"Анализ прерван пользователем.", LogTag::warn}) != lines.end());
        const Controls finished = controls_of(app);
        const std::size_t line_count = lines.size();
        app.url_entry->setFocus();
        press_escape();
        QCOMPARE(controls_of(app), finished);
        QCOMPARE(app.log->lines().size(), line_count);
        QCOMPARE(app.url_entry->text(), start);
    }

    // A clean run can be saved as well: its report is the proof that the site is clean.
    void run_with_only_working_internal_links_offers_the_export() {
        FixtureSite fixture;
        App app(quick_settings());
        app.url_entry->setText(q(fixture.url("/fine")));
        app.start_run();
        QVERIFY(wait_for_end(app));
        const auto lines = app.log->lines();
        QVERIFY(lines.size() >= 2);
        // Only the closing pair matters here. The size check above keeps end() - 2 inside the
        // vector.
        QCOMPARE(std::vector<LogLine>(lines.end() - 2, lines.end()),
                 (std::vector<LogLine>{
                     {"Анализ завершён.", LogTag::ok},
                     {"Нажмите «Выгрузить в Excel» для сохранения отчёта.", LogTag::warn}}));
        QCOMPARE(controls_of(app), (Controls{true, false, true, true,
                                             "Готово  ·  Страниц: 2  ·  Битых: 0  ·  Внешних: 0"}));
        // Working links have no line of their own in the log but are kept as records, so a report
        // without a single broken link still has content.
        QCOMPARE(app.run().results().internal_count(), std::size_t(2));
    }

    // A start page that could not be loaded: the closing line and the progress line say the
    // site was not reached, and why, in the page line's words.
    void unreachable_site_ends_the_run_as_a_failure() {
        FixtureSite fixture;
        App app(quick_settings());
        const QString start = q("https://" + fixture.url("/fine").substr(std::strlen("http://")));
        app.url_entry->setText(start);
        app.start_run();
        QVERIFY(wait_for_end(app));
        const auto lines = app.log->lines();
        // The six lines are the header, the rule, the page, its failure, an empty line and the
        // closing line. There is no export hint.
        QCOMPARE(lines.size(), std::size_t(6));
        const QString failed = QStringLiteral("    ✗ Не удалось загрузить: ");
        QVERIFY2(lines[3].text.startsWith(failed), qPrintable(lines[3].text));
        // The reason depends on the network library, so it is taken from the page's own line and
        // then expected word for word in the closing line and the progress line.
        const QString why = lines[3].text.mid(failed.size());
        QVERIFY(!why.isEmpty());
        QCOMPARE(std::vector<LogLine>(lines.end() - 2, lines.end()),
                 (std::vector<LogLine>{{"", LogTag::none},
                                       {"Сайт недоступен: " + why, LogTag::broken}}));
        // The third flag stays false, unlike after the runs that have something to export.
        QCOMPARE(controls_of(app),
                 (Controls{true, false, false, true, "Сайт недоступен  ·  " + why}));
        // The start page is counted as a page but not as broken, whereas /slow, which fails later
        // in a run whose site was reached, does count as broken.
        QCOMPARE(counters_of(app), (QStringList{"Страниц: 1", "Битых: 0", "Внешних: 0"}));
    }

    // A start page behind a bot wall reached no site: the run fails naming the block, not
    // "done" with no links found; the wall's page is the one record to export.
    void walled_start_page_ends_the_run_as_a_failure() {
        LoopbackHttp site;
        // Status 403 together with the cf-mitigated header makes this a challenge page and not an
        // ordinary refusal. The body offers a normal link so that the test can tell whether the
        // links of such a page are followed.
        site.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.status = 403;
            res.set_header("cf-mitigated", "challenge");
            res.set_content("<a href='/challenge'>проверка</a>", "text/html");
        });
        site.start();
        App app(quick_settings());
        const QString start = q(site.url("/"));
        app.url_entry->setText(start);
        app.start_run();
        QVERIFY(wait_for_end(app));
        // The same block is worded differently in two places: this short form with the status in
        // brackets goes to the closing and progress lines, while the page line has its own
        // sentence.
        const QString why =
            QStringLiteral("сайт блокирует автоматические проверки [403]: откройте его в браузере");
        const std::vector<ExpectedLine> expected{
            {"Сайт: " + start, LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + start, LogTag::page},
            {"    ✗ БИТАЯ СТРАНИЦА [403] — Сайт блокирует автоматические проверки: откройте ссылку "
             "в браузере",
             LogTag::broken},
            {"", LogTag::none},
            {"Сайт недоступен: " + why, LogTag::broken},
            {"Нажмите «Выгрузить в Excel» для сохранения отчёта.", LogTag::warn},
        };
        QCOMPARE(log_as_text(app.log->lines(), expected), expected_as_text(expected));
        // The run failed, yet the third flag is true, because the blocked page itself is recorded
        // as broken and can be exported.
        QCOMPARE(controls_of(app),
                 (Controls{true, false, true, true, "Сайт недоступен  ·  " + why}));
        QCOMPARE(counters_of(app), (QStringList{"Страниц: 1", "Битых: 1", "Внешних: 0"}));
        // The link on the blocked page was not requested.
        QCOMPARE(site.count("HEAD /challenge"), 0);
    }

    // During a run the progress line says where it is, page, links checked and queue, while
    // the log shows nothing of working or cached links; at the end it is the summary. The
    // page limit is said in the log before the closing lines.
    void progress_line_follows_the_run() {
        FixtureSite fixture;
        CrawlSettings settings = quick_settings(0.05);  // 40 checks: 2 s or more
        settings.max_pages = 3;
        App app(settings);
        app.show();
        app.url_entry->setText(q(fixture.url("/many")));
        app.start_run();
        // The first group captures the links checked so far, the second the pages still queued.
        // The anchors make sure that nothing else stands on the line.
        const QRegularExpression during(QStringLiteral(
            "^Страница 1, предел 3  ·  проверено ссылок (\\d+)  ·  страниц в очереди (\\d+)  ·  "
            "прошло 0:\\d\\d$"));
        QStringList seen;
        QRegularExpressionMatch match;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString text = app.progress_label->text();
                // Keeps a text only when it differs from the last one kept, so the list is the
                // sequence of texts seen. It is filled by polling, so a text shown very briefly
                // may be missing.
                if (seen.isEmpty() || seen.back() != text) seen.push_back(text);
                match = during.match(text);
                // Waiting for three checked links makes sure the counter moves during the page and
                // is not filled in only at its end.
                return match.hasMatch() && match.captured(1).toInt() >= 3;
            },
            10000));
        QVERIFY(app.run_in_progress());
        // Each link of /many is a page, checked once; the checks go through the pool, so all 40
        // are queued when the page is read, and the walk may have taken the next two already.
        const int checked = match.captured(1).toInt();
        const int queued = match.captured(2).toInt();
        QVERIFY2(queued >= 38 && queued <= 40, qPrintable(match.captured(0)));
        // Fewer than 40 checked proves that the line was caught in the middle of the work.
        QVERIFY2(checked < 40, qPrintable(match.captured(0)));
        // The condition is first evaluated before any event has been handled, so the first text is
        // the one set by the start itself.
        QCOMPARE(seen.front(), QStringLiteral("Анализ запущен…"));

        QVERIFY(wait_for_end(app));
        const auto lines = app.log->lines();
        QVERIFY(lines.size() >= 4);
        // The notice about the limit comes before the empty line, and the run still closes as
        // completed: reaching the limit is neither a failure nor a stop.
        QCOMPARE(
            std::vector<LogLine>(lines.end() - 4, lines.end()),
            (std::vector<LogLine>{
                {"Достигнут предел: 3 страницы; остальные страницы не проверены", LogTag::warn},
                {"", LogTag::none},
                {"Анализ завершён.", LogTag::ok},
                {"Нажмите «Выгрузить в Excel» для сохранения отчёта.", LogTag::warn},
            }));
        // 40 broken links, and the broken pages /b1 and /b2; pages were left at the limit.
        QCOMPARE(
            app.progress_label->text(),
            QStringLiteral("Готово, достигнут предел: 3 страницы  ·  Страниц: 3  ·  Битых: 42  "
                           "·  Внешних: 0"));
    }

    // A start page whose server says nothing: the progress line keeps telling the time since
    // the start, and once the request has waited long it names the address, its host whole and
    // its path shortened to fit the line. A stop ends the ticking.
    void progress_line_names_what_it_waits_for() {
        RawServer silent(RawServer::Mode::silent);
        // The long path cannot fit on the line, and its distinct ending shows later that the tail
        // of the address was kept.
        const QString start = q(silent.url("/" + std::string(300, 'x') + "/end"));
        // With 30 instead of 0.5 the request is still open when the progress line starts to name
        // it.
        App app(fast_settings(30));
        // Wide enough for the host on every platform's fonts.
        app.resize(1400, app.height());
        app.show();
        app.url_entry->setText(start);
        app.start_run();
        // The ordinary progress line before the first page has arrived: nothing checked, nothing
        // queued. Its group holds the seconds since the start.
        const QRegularExpression before_wait(QStringLiteral(
            "^Страница 1, предел 500  ·  проверено ссылок 0  ·  страниц в очереди 0  "
            "·  прошло 0:(\\d\\d)$"));
        // The groups are the seconds since the start, the seconds spent waiting for the answer,
        // and the address as shown.
        const QRegularExpression waiting(QStringLiteral(
            "^Страница 1, предел 500  ·  прошло 0:(\\d\\d)  ·  жду ответа (\\d+) с: (.+)$"));
        QStringList seen;
        QRegularExpressionMatch match;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString text = app.progress_label->text();
                if (seen.isEmpty() || seen.back() != text) seen.push_back(text);
                match = waiting.match(text);
                return match.hasMatch() && match.captured(2).toInt() >= 3;
            },
            20000));
        QVERIFY(app.run_in_progress());
        // The clock went on before the wait was named, with no progress arriving meanwhile.
        const auto first_wait = std::find_if(seen.begin(), seen.end(), [&](const QString& text) {
            return waiting.match(text).hasMatch();
        });
        QStringList clock;
        // Collects the clock values shown before the wait was first named. Other texts, such as
        // the one set at the start, do not match and are skipped.
        for (auto text = seen.begin(); text != first_wait; ++text) {
            if (const QRegularExpressionMatch m = before_wait.match(*text); m.hasMatch())
                clock << m.captured(1);
        }
        QVERIFY2(!clock.isEmpty(), qPrintable(seen.join('\n')));
        // Strictly greater: with no answer from the server, only the window's own ticking can have
        // moved the clock.
        QVERIFY2(match.captured(1).toInt() > clock.front().toInt(), qPrintable(seen.join('\n')));
        // The request began after the run did, so the time waited cannot exceed the time since the
        // start.
        QVERIFY(match.captured(1).toInt() >= match.captured(2).toInt());

        const QString shown = match.captured(3);
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        const QString origin = q(silent.url(""));
        // The ellipsis stands directly after the origin, so the cut starts with the path and takes
        // nothing from the host or port.
        QVERIFY2(shown.startsWith(origin + QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.endsWith("x/end"), qPrintable(shown));
        const QString line = app.progress_label->text();
        // Measures the line as drawn in the label's own font, since the number of characters says
        // little about its width.
        QVERIFY(app.progress_label->fontMetrics().horizontalAdvance(line) <=
                app.progress_label->contentsRect().width());

        app.stop_run();
        QCOMPARE(app.progress_label->text(), QStringLiteral("Остановка…"));
        QVERIFY(wait_for_end(app));
        const QString summary = app.progress_label->text();
        QVERIFY(summary.startsWith("Остановлено  ·  "));
        QTest::qWait(600);  // more than a tick
        // A timer still ticking would have replaced the summary by now.
        QCOMPARE(app.progress_label->text(), summary);
    }

    // The window checks through the pool, several hosts at once: its log, counters and
    // summary are those of one check after the other, and no host gets two requests at once.
    void pool_gives_the_log_of_one_check_at_a_time() {
        MultiHostServer hosts(5);
        serve_mixed_site(hosts);
        hosts.start();
        // The window is destroyed at the end of each run, so what is compared later has to be
        // copied out of it.
        struct Seen {
            std::vector<LogLine> lines;
            QStringList counters;
            QString summary;
        };
        // Returns a bool because QVERIFY leaves the function with a plain return, which a lambda
        // with a result cannot do; the callers verify the result instead.
        auto run_window = [&](CrawlSettings settings, Seen& seen) {
            // Clears the counts of the previous run, so the overlap figures below belong to the
            // latest run alone.
            hosts.reset();
            App app(settings);
            app.show();
            app.url_entry->setText(q(hosts.origin(0) + "/"));
            app.start_run();
            if (!wait_for_end(app)) return false;
            seen = {app.log->lines(), counters_of(app), app.progress_label->text()};
            return true;
        };
        const CrawlSettings window = quick_settings();
        QCOMPARE(window.parallel_hosts, PARALLEL_HOSTS);
        // A copy that differs in this one value, so any difference between the two results comes
        // from the pool.
        CrawlSettings one_slot = window;
        one_slot.parallel_hosts = 1;
        Seen in_turn;
        QVERIFY(run_window(one_slot, in_turn));
        QCOMPARE(hosts.most_at_once(), 1);
        // Guards against two short logs that agree only because neither run got far.
        QVERIFY(in_turn.lines.size() > 30);
        Seen pooled;
        QVERIFY(run_window(window, pooled));
        // Without a real overlap the equality below would prove nothing about the pool.
        QVERIFY2(hosts.most_at_once() >= 2, "the checks did overlap");
        QCOMPARE(hosts.most_at_once_on_one_host(), 1);
        QCOMPARE(pooled.lines, in_turn.lines);
        QCOMPARE(pooled.counters, in_turn.counters);
        QCOMPARE(pooled.summary, in_turn.summary);
    }

    // Progress that arrives after the stop button leaves "Остановка…" in place.
    void progress_after_a_stop_keeps_the_stopping_line() {
        FixtureSite fixture;
        App app(quick_settings(0.05));
        app.url_entry->setText(q(fixture.url("/many")));
        app.start_run();
        QVERIFY(QTest::qWaitFor([&] { return log_contains(app, "/b1"); }, 10000));
        app.stop_run();
        // Calls the handler directly, standing in for progress that was already on its way when
        // the stop was asked. Waiting for such a message to occur by itself would depend on
        // timing.
        app._show_progress({1, MAX_PAGES_PER_SITE, 5, 5});
        QCOMPARE(app.progress_label->text(), QStringLiteral("Остановка…"));
        QVERIFY(wait_for_end(app));
        QVERIFY(app.progress_label->text().startsWith("Остановлено  ·  "));
    }

    // A page without links says so, and a run that checked none says so at its end.
    void run_without_links_says_so() {
        FixtureSite fixture;
        App app(quick_settings());
        // The page that is external when reached from the fixture's own site serves here as the
        // start page.
        const QString start = q(fixture.other_url("/ext"));
        app.url_entry->setText(start);
        app.start_run();
        QVERIFY(wait_for_end(app));
        const std::vector<ExpectedLine> expected{
            {"Сайт: " + start, LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + start, LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"    Ссылок на странице не найдено", LogTag::skip},
            {"", LogTag::none},
            {"Анализ завершён.", LogTag::ok},
            {"Ссылок для проверки не найдено.", LogTag::warn},
            {"Нажмите «Выгрузить в Excel» для сохранения отчёта.", LogTag::warn},
        };
        QCOMPARE(log_as_text(app.log->lines(), expected), expected_as_text(expected));
        QCOMPARE(controls_of(app), (Controls{true, false, true, true,
                                             "Готово  ·  Страниц: 1  ·  Битых: 0  ·  Внешних: 0"}));
    }

    void stop_mid_run() {
        FixtureSite fixture;
        App app(quick_settings(0.05));
        app.url_entry->setText(q(fixture.url("/many")));
        app.start_run();
        // Once "/b2" has been logged there are at least two broken records, which gives the lower
        // bound used after the stop.
        QVERIFY(QTest::qWaitFor([&] { return log_contains(app, "/b2"); }, 10000));

        QTest::mouseClick(app.btn_stop->button(), Qt::LeftButton);
        // With all four flags false nothing can be pressed until the run has really ended.
        QCOMPARE(controls_of(app), (Controls{false, false, false, false, "Остановка…"}));

        QVERIFY(wait_for_end(app));
        // Read only after the end, since checks may still have been recorded between the click and
        // the end. The exact number depends on timing, so the later expectations are built from
        // it.
        const std::size_t broken = app.run().results().broken_count();
        QVERIFY(broken >= 2 && broken < 40);
        QCOMPARE(
            app.progress_label->text(),
            QStringLiteral("Остановлено  ·  Страниц: 1  ·  Битых: %1  ·  Внешних: 0").arg(broken));
        QCOMPARE(controls_of(app).exporting, true);
        const auto lines = app.log->lines();
        QVERIFY(lines.size() >= 3);
        const std::vector<LogLine> closing(lines.end() - 3, lines.end());
        QCOMPARE(closing, (std::vector<LogLine>{
                              {"", LogTag::none},
                              {"Анализ прерван пользователем.", LogTag::warn},
                              {"Нажмите «Выгрузить в Excel» для сохранения отчёта.", LogTag::warn},
                          }));
        QCOMPARE(app.stat_broken->text(), QStringLiteral("Битых: %1").arg(broken));
    }

    // Stop during a check that would take 30 s: the check ends at once and leaves no record,
    // and the log shows how the run ended, however the user had left it.
    void stop_ends_the_check_under_way_data() {
        // The rows are the states the user may have left the log in: following the newest line,
        // scrolled to the top, or holding a selection.
        QTest::addColumn<QString>("view");
        QTest::newRow("following") << "following";
        QTest::newRow("scrolled up") << "scrolled up";
        QTest::newRow("selection") << "selection";
    }
    void stop_ends_the_check_under_way() {
        QFETCH(QString, view);
        RawServer silent(RawServer::Mode::silent);
        LoopbackHttp other;
        other.server().Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/html");
        });
        other.start();
        LoopbackHttp site;
        std::string body;
        // The 40 answered links come first and the silent one last, so when /e40 is the last line
        // of the log, only the silent check is left.
        for (int i = 1; i <= 40; ++i)
            body += "<a href='" + other.url("/e" + std::to_string(i)) + "'>e</a>";
        body += "<a href='" + silent.url("/") + "'>s</a>";
        // The handler captures its own copy of the body.
        site.server().Get("/", [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "text/html");
        });
        site.start();

        // The value 30 lets the silent check hang far longer than the test allows, and the zero
        // delay gets the 40 other links done quickly.
        App app(fast_settings(30, 0));
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        app.url_entry->setText(q(site.url("/")));
        app.start_run();
        const QString last_found = "    ↗ [Внешняя] [200] " + q(other.url("/e40"));
        QVERIFY(QTest::qWaitFor(
            [&] { return !app.log->lines().empty() && app.log->lines().back().text == last_found; },
            10000));
        QScrollBar* bar = app.log->verticalScrollBar();
        // The log has to be longer than its view, otherwise scrolling to the top would change
        // nothing.
        QVERIFY(bar->maximum() > 0);
        if (view == "scrolled up") {
            bar->setValue(0);
        } else if (view == "selection") {
            // A new cursor stands at the start of the document. Moving it to the end of the block
            // while keeping the anchor selects exactly the first line.
            QTextCursor first(app.log->document());
            first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            app.log->setTextCursor(first);
        }
        QTest::qWait(200);  // the silent check is under way

        const auto asked = std::chrono::steady_clock::now();
        QTest::mouseClick(app.btn_stop->button(), Qt::LeftButton);
        // The limit lies above the 30 seconds of the check, so a stop that failed to cut it short
        // would still end the run here and then fail at the measured time with a clear number.
        QVERIFY(wait_for_end(app, 40000));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - asked)
                              .count();
        const auto lines = app.log->lines();
        QVERIFY(lines.size() >= 4);
        // The last link found is directly followed by the closing lines, so the interrupted check
        // wrote nothing.
        QCOMPARE(std::vector<LogLine>(lines.end() - 4, lines.end()),
                 (std::vector<LogLine>{
                     {last_found, LogTag::external},
                     {"", LogTag::none},
                     {"Анализ прерван пользователем.", LogTag::warn},
                     {"Нажмите «Выгрузить в Excel» для сохранения отчёта.", LogTag::warn},
                 }));
        // The interrupted link is counted neither as external nor as broken.
        QCOMPARE(app.run().results().external_count(), std::size_t(40));
        QCOMPARE(app.run().results().broken_count(), std::size_t(0));
        QCOMPARE(app.progress_label->text(),
                 QStringLiteral("Остановлено  ·  Страниц: 1  ·  Битых: 0  ·  Внешних: 40"));

        // The closing lines in view, and a selection still there to copy.
        QCOMPARE(bar->value(), bar->maximum());
        // Writing the closing lines and scrolling down must neither drop the user's selection nor
        // create one.
        QCOMPARE(app.log->textCursor().hasSelection(), view == "selection");
        if (view == "selection") QCOMPARE(app.log->textCursor().selectedText(), lines[0].text);
        QVERIFY2(took < 2000, qPrintable(QStringLiteral("%1 ms").arg(took)));
    }

    // A stopped run comes first, so that the log, the counters and the results hold something a
    // refused start could wrongly clear.
    void blank_address_warns_and_keeps_the_last_run() {
        FixtureSite fixture;
        App app(quick_settings());
        app.url_entry->setText(q(fixture.url("/many")));
        app.start_run();
        QVERIFY(QTest::qWaitFor([&] { return log_contains(app, "/b1"); }, 10000));
        app.stop_run();
        QVERIFY(wait_for_end(app));
        const auto lines = app.log->lines();
        const QStringList counters = counters_of(app);
        const Controls finished = controls_of(app);
        const std::size_t broken = app.run().results().broken_count();

        for (const QString blank : {"", "   ", " \t  "}) {
            app.url_entry->setText(blank);
            // A new closer for each round, created before the click because the box holds up the
            // click until it is closed.
            MessageBoxCloser closer;
            QTest::mouseClick(app.btn_start->button(), Qt::LeftButton);
            QCOMPARE(closer.title, QStringLiteral("Нет URL"));
            QCOMPARE(closer.text, QStringLiteral("Введите адрес сайта."));
            // The field keeps its blanks; a refused address is not trimmed.
            QCOMPARE(app.url_entry->text(), blank);
            QCOMPARE(app.log->lines(), lines);
            QCOMPARE(counters_of(app), counters);
            QCOMPARE(controls_of(app), finished);
            QCOMPARE(app.run().results().broken_count(), broken);
            QVERIFY(!app.run_in_progress());
        }
    }

    // The window writes the completed address back, and leaves a typed scheme as typed. The
    // fixture speaks plain HTTP, so the completed https address goes on by http.
    void completion_in_the_window() {
        FixtureSite fixture;
        App app(quick_settings());
        // Despite its name this holds the host, the port and the path, that is, the address
        // without its scheme.
        const QString host = q(fixture.url("/fine")).mid(int(std::strlen("http://")));

        app.url_entry->setText("  " + host + "  ");
        app.start_run();
        // The completed address is in the field as soon as the start returns, before any answer
        // from the server.
        QCOMPARE(app.url_entry->text(), "https://" + host);
        QVERIFY(wait_for_end(app));
        const auto lines = app.log->lines();
        QVERIFY(lines.size() > 6);
        QCOMPARE(lines.front().text, "Сайт: https://" + host);
        // The notice and the new header stand at 4 and 5, after the first attempt; the size check
        // above covers both indexes.
        QCOMPARE(lines[4], (LogLine{"    ⚠ https недоступен, проверяю по http: http://" + host,
                                    LogTag::warn}));
        QCOMPARE(lines[5], (LogLine{"Сайт: http://" + host, LogTag::header}));
        QCOMPARE(lines[lines.size() - 2], (LogLine{"Анализ завершён.", LogTag::ok}));
        QCOMPARE(app.progress_label->text(),
                 QStringLiteral("Готово  ·  Страниц: 2  ·  Битых: 0  ·  Внешних: 0"));
        // The field shows the address the run used: Return checks the same site again.
        QCOMPARE(app.url_entry->text(), "http://" + host);
        QTest::keyClick(app.url_entry, Qt::Key_Return);
        QVERIFY(wait_for_end(app));
        // The header names http from the first line, so this run did not try https again.
        QCOMPARE(app.log->lines().front().text, "Сайт: http://" + host);
        QCOMPARE(app.log->lines().back(),
                 (LogLine{"Нажмите «Выгрузить в Excel» для сохранения отчёта.", LogTag::warn}));
        QCOMPARE(app.url_entry->text(), "http://" + host);

        // A typed scheme counts as typed in capitals too: the log shows it in lower case, while
        // the field keeps the letters and the surrounding blanks.
        for (const QString& scheme : {QStringLiteral("http://"), QStringLiteral("HTTP://")}) {
            const QString spaced = "  " + scheme + host + " ";
            app.url_entry->setText(spaced);
            app.start_run();
            QCOMPARE(app.url_entry->text(), spaced);
            QVERIFY(wait_for_end(app));
            QCOMPARE(app.log->lines().front().text, "Сайт: http://" + host);
            QCOMPARE(app.url_entry->text(), spaced);
        }
    }

    // Another scheme gets the warning box of a blank address, with its own text.
    void other_schemes_are_refused_in_the_warning_box() {
        FixtureSite fixture;
        App app(quick_settings());
        const QString host = q(fixture.url("/fine")).mid(int(std::strlen("http://")));
        // Covers a scheme in lower case, one in capitals after a blank, and an address without a
        // host.
        for (const QString& typed :
             {"ftp://" + host, " FTP://" + host, QStringLiteral("file:///etc/hosts")}) {
            app.url_entry->setText(typed);
            MessageBoxCloser closer;
            QTest::mouseClick(app.btn_start->button(), Qt::LeftButton);
            QCOMPARE(closer.title, QStringLiteral("Нет URL"));
            QCOMPARE(closer.text, QStringLiteral("Проверяются только сайты http и https."));
            QCOMPARE(app.url_entry->text(), typed);
            // The refusal comes before anything is written or started, so even the header line is
            // missing.
            QVERIFY(app.log->lines().empty());
            QVERIFY(!app.run_in_progress());
        }
    }

    void start_requests_during_a_run_do_nothing() {
        FixtureSite fixture;
        App app(quick_settings(0.05));
        app.show();
        app.url_entry->setText(q(fixture.url("/many")));
        QTest::keyClick(app.url_entry, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return log_contains(app, "/b1"); }, 10000));
        // The identity of the worker is kept so that a replaced worker is noticed even if only one
        // is alive at a time.
        const auto worker = app.worker_id;
        QCOMPARE(live_workers(), 1);

        QTest::keyClick(app.url_entry, Qt::Key_Return);
        QTest::mouseClick(app.btn_start->button(), Qt::LeftButton);
        // A direct call goes past the disabled button and field, so start_run() itself has to
        // refuse while a run is in progress.
        app.start_run();
        app.stop_run();
        QTest::keyClick(app.url_entry, Qt::Key_Return);  // while stopping, too
        app.start_run();
        QCOMPARE(app.worker_id, worker);
        // No second worker; the first may be gone already, since a stop ends its request at once.
        QVERIFY(live_workers() <= 1);
        QCOMPARE(controls_of(app), (Controls{false, false, false, false, "Остановка…"}));
        QCOMPARE(app.log->lines().front().text, "Сайт: " + q(fixture.url("/many")));

        QVERIFY(wait_for_end(app));
        // The window may report the end of the run slightly before the worker is gone, hence a
        // separate wait.
        QVERIFY(QTest::qWaitFor([] { return live_workers() == 0; }, 5000));
        QVERIFY(log_contains(app, "Анализ прерван пользователем."));
    }

    void second_run_starts_from_nothing() {
        FixtureSite fixture;
        App app(quick_settings());
        app.url_entry->setText(q(fixture.url("/")));
        app.start_run();
        QVERIFY(wait_for_end(app));
        // The first run has to leave something behind, otherwise the empty state checked below
        // would prove nothing.
        QVERIFY(app.run().results().broken_count() > 0);
        QVERIFY(controls_of(app).exporting);

        app.url_entry->setText(q(fixture.url("/doc.pdf")));
        app.start_run();
        // Before any task of the new run has run.
        QVERIFY(app.log->lines().empty());
        QCOMPARE(counters_of(app), ZERO_COUNTERS);
        QCOMPARE(app.run().results().broken_count() + app.run().results().external_count() +
                     app.run().results().internal_count(),
                 std::size_t(0));
        // The finished mark of the previous run must be gone too, not only its records.
        QVERIFY(!app.run().finished());
        QVERIFY(!controls_of(app).exporting);

        QVERIFY(wait_for_end(app));
        const QString pdf = q(fixture.url("/doc.pdf"));
        // A start page that is not HTML was still reached, so the run closes as completed and not
        // as a failure, although no link was checked.
        const std::vector<ExpectedLine> expected{
            {"Сайт: " + pdf, LogTag::header},
            {RULE, LogTag::skip},
            {"[1] " + pdf, LogTag::page},
            {"    ↷ Пропущено (не HTML)", LogTag::skip},
            {"", LogTag::none},
            {"Анализ завершён.", LogTag::ok},
            {"Ссылок для проверки не найдено.", LogTag::warn},
            {"Нажмите «Выгрузить в Excel» для сохранения отчёта.", LogTag::warn},
        };
        QCOMPARE(log_as_text(app.log->lines(), expected), expected_as_text(expected));
        QCOMPARE(counters_of(app), (QStringList{"Страниц: 1", "Битых: 0", "Внешних: 0"}));
        QCOMPARE(controls_of(app), (Controls{true, false, true, true,
                                             "Готово  ·  Страниц: 1  ·  Битых: 0  ·  Внешних: 0"}));
    }
};

// The class is declared in a .cpp file, so its meta-object code comes from the .moc file included
// at the end; without that include the program would not link.
TARVILON_QTEST(RunControlTest);

}  // namespace tarvilon::testing

#include "run_control_test.moc"
