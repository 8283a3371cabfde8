// Getting an address out of the log: the double click, the right-click menu and the find bar,
// on the real log view.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "activity_log.h"
#include "log_addresses.h"
#include "log_find_bar.h"
#include "ui_test_main.h"
#include "url_recorder.h"

namespace QTest {
template <>
inline char* toString(const std::optional<tarvilon::TextSpan>& span) {
    if (!span) return qstrdup("none");
    return qstrdup(QStringLiteral("[%1, %2)").arg(span->start).arg(span->end).toUtf8().constData());
}
}  // namespace QTest

namespace tarvilon::testing {

namespace {

const QString ADDRESS = QStringLiteral("http://127.0.0.1:8080/раздел/страница?q=1");
const QString LINK_LINE = "    ✗ [Внешняя] [404] " + ADDRESS + " — Ограничение частоты запросов";

// Where the character `index` of line `line` stands in the log's viewport.
QPoint point_of(ActivityLog& log, int line, int index) {
    const QTextBlock block = log.document()->findBlockByNumber(line);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + index);
    return log.cursorRect(cursor).center() + QPoint(3, 0);
}

// The menu a right click at `at` opens; it stays open until the caller closes it.
QMenu* right_click(ActivityLog& log, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, log.viewport()->mapToGlobal(at));
    QApplication::sendEvent(log.viewport(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// QTest's own typing knows only ASCII keys; other letters arrive as text of an unnamed key, as
// from a Russian layout.
void type_text(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, char(ch.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
}

QStringList texts_of(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

QAction* action_named(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

// A log in a window of its own, with the window's stop key beside it.
struct LogWindow {
    QWidget window;
    ActivityLog* log = nullptr;
    int stops = 0;

    LogWindow() {
        auto* layout = new QVBoxLayout(&window);
        log = new ActivityLog(&window);
        layout->addWidget(log);
        auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
        QObject::connect(stop, &QShortcut::activated, [this] { ++stops; });
        window.resize(600, 300);
        window.show();
    }
};

}  // namespace

class LogToolsTest : public QObject {
    Q_OBJECT

  private slots:
    void addresses_in_log_lines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("addresses");
        const auto row = [](const char* name, const QString& line, const QStringList& found) {
            QTest::newRow(name) << line << found;
        };
        row("page line", "[12] http://h/a", {"http://h/a"});
        row("link line with a reason", LINK_LINE, {ADDRESS});
        row("site line, capitals", "Сайт: HTTPS://Пример.РФ/", {"HTTPS://Пример.РФ/"});
        row("a word that is not one", "    ⚠ https недоступен, проверяю по http: http://h/",
            {"http://h/"});
        row("inside a word", "xhttp://h/ nothttps://h/", {});
        row("scheme alone", "http:// and https://", {});
        row("two", "http://a/ → https://b/c", {"http://a/", "https://b/c"});
        row("after punctuation", "(http://a/b)", {"http://a/b)"});
        row("none", "    ✓ OK [200]", {});
    }
    void addresses_in_log_lines() {
        QFETCH(QString, line);
        QFETCH(QStringList, addresses);
        QStringList found;
        for (const TextSpan& span : addresses_in(line))
            found << line.mid(span.start, span.end - span.start);
        QCOMPARE(found, addresses);
    }

    void the_address_a_menu_acts_on() {
        const QString line = "http://a/ → https://b/c";
        QCOMPARE(address_for(line, 3), (std::optional<TextSpan>{{0, 9}}));
        QCOMPARE(address_for(line, 9), (std::optional<TextSpan>{{0, 9}}));   // just after it
        QCOMPARE(address_for(line, 10), (std::optional<TextSpan>{{0, 9}}));  // the line's first
        QCOMPARE(address_for(line, 14), (std::optional<TextSpan>{{12, 23}}));
        QCOMPARE(address_at(line, 10), std::nullopt);
        QCOMPARE(address_for("    ✓ OK [200]", 3), std::nullopt);
    }

    // A double click on the "1" of the address's IP selects the whole address, not "1"; on a
    // word outside an address, that word.
    void a_double_click_selects_the_whole_address() {
        LogWindow shown;
        ActivityLog& log = *shown.log;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        log.append_line(LINK_LINE, LogTag::broken);
        log.append_line("    ✓ OK [200]", LogTag::ok);
        const int ip_one = int(LINK_LINE.indexOf("127.0.0.1")) + 8;
        QTest::mouseDClick(log.viewport(), Qt::LeftButton, {}, point_of(log, 0, ip_one));
        QCOMPARE(log.textCursor().selectedText(), ADDRESS);

        const int reason = int(LINK_LINE.indexOf("Ограничение")) + 2;
        QTest::mouseDClick(log.viewport(), Qt::LeftButton, {}, point_of(log, 0, reason));
        QCOMPARE(log.textCursor().selectedText(), QStringLiteral("Ограничение"));
    }

    // On a line with an address the menu copies it or hands it to the browser, wherever on
    // the line the click was; on another line it has neither item.
    void the_menu_copies_and_opens_the_address() {
        LogWindow shown;
        ActivityLog& log = *shown.log;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        log.append_line(LINK_LINE, LogTag::broken);
        log.append_line("    ✓ OK [200]", LogTag::ok);

        const QStringList with_address{"Копировать", "Копировать ссылку", "Открыть в браузере",
                                       "|",          "Выделить всё",      "Найти…"};
        QMenu* menu = right_click(log, point_of(log, 0, 2));  // on the line's indent
        QVERIFY(menu);
        QCOMPARE(texts_of(*menu), with_address);
        QVERIFY(!action_named(*menu, "Копировать")->isEnabled());  // nothing is selected
        QGuiApplication::clipboard()->clear();
        action_named(*menu, "Копировать ссылку")->trigger();
        menu->close();
        QCOMPARE(QGuiApplication::clipboard()->text(), ADDRESS);

        UrlRecorder recorder;
        menu = right_click(log, point_of(log, 0, int(LINK_LINE.indexOf("раздел"))));
        QVERIFY(menu);
        action_named(*menu, "Открыть в браузере")->trigger();
        menu->close();
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl(ADDRESS)});

        menu = right_click(log, point_of(log, 1, 6));
        QVERIFY(menu);
        QCOMPARE(texts_of(*menu), (QStringList{"Копировать", "|", "Выделить всё", "Найти…"}));
        action_named(*menu, "Найти…")->trigger();
        menu->close();
        QVERIFY(log.find_bar()->isVisible());
    }

    // Control+F opens the bar with its field focused; Enter and Shift+Enter, and the buttons,
    // step through the matches round the log, the count saying which one is selected; Esc
    // closes it without reaching the window's stop key.
    void the_find_bar_steps_through_the_matches() {
        LogWindow shown;
        ActivityLog& log = *shown.log;
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        for (int page = 1; page <= 3; ++page) {
            log.append_line(QStringLiteral("[%1] http://h/p%1").arg(page), LogTag::page);
            log.append_line("    ✗ [Внутренняя] [404] http://h/p" + QString::number(page) + "/x",
                            LogTag::broken);
        }
        LogFindBar* bar = log.find_bar();
        QVERIFY(!bar->isVisible());
        log.setFocus();
        QTest::keyClick(&log, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QVERIFY(bar->field()->hasFocus());
        QCOMPARE(bar->field()->placeholderText(), QStringLiteral("Найти в журнале"));
        // The bar stands above the lines, not over them.
        const QRect bar_rect(bar->mapTo(&log, QPoint(0, 0)), bar->size());
        QVERIFY(log.viewport()->geometry().top() >= bar_rect.bottom());

        type_text(bar->field(), "404");
        QCOMPARE(bar->count_text(), QStringLiteral("1 из 3"));
        QCOMPARE(log.textCursor().selectedText(), QStringLiteral("404"));
        QCOMPARE(log.textCursor().blockNumber(), 1);
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QCOMPARE(bar->count_text(), QStringLiteral("2 из 3"));
        QCOMPARE(log.textCursor().blockNumber(), 3);
        QTest::mouseClick(bar->next_button(), Qt::LeftButton);
        QCOMPARE(bar->count_text(), QStringLiteral("3 из 3"));
        QTest::keyClick(bar->field(), Qt::Key_Return);  // round to the first
        QCOMPARE(bar->count_text(), QStringLiteral("1 из 3"));
        QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);  // back to the last
        QCOMPARE(bar->count_text(), QStringLiteral("3 из 3"));
        QCOMPARE(log.textCursor().blockNumber(), 5);
        QTest::mouseClick(bar->previous_button(), Qt::LeftButton);
        QCOMPARE(bar->count_text(), QStringLiteral("2 из 3"));

        // Typing looks on from the selected match, in any letter case; lines arriving
        // meanwhile are counted.
        bar->field()->clear();
        type_text(bar->field(), "ВНУТРЕННЯЯ");
        QCOMPARE(bar->count_text(), QStringLiteral("3 из 3"));
        QCOMPARE(log.textCursor().blockNumber(), 5);
        log.append_line("    ✗ [Внутренняя] [500] http://h/p4", LogTag::broken);
        QCOMPARE(bar->count_text(), QStringLiteral("3 из 4"));
        type_text(bar->field(), "!");
        QCOMPARE(bar->count_text(), QStringLiteral("Не найдено"));

        QTest::keyClick(bar->field(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(shown.stops, 0);
        QVERIFY(log.hasFocus());
        QCOMPARE(log.textCursor().selectedText(), QStringLiteral("Внутренняя"));
        QCOMPARE(log.viewport()->geometry().top(), LOG_PAD_Y);

        // Opened again, it finds its text again; its close button closes it.
        log.open_find_bar();
        QCOMPARE(bar->field()->selectedText(), QStringLiteral("ВНУТРЕННЯЯ!"));
        QCOMPARE(bar->count_text(), QStringLiteral("Не найдено"));
        QTest::mouseClick(bar->close_button(), Qt::LeftButton);
        QVERIFY(!bar->isVisible());
    }
};

TARVILON_QTEST(LogToolsTest);

}  // namespace tarvilon::testing

#include "log_tools_test.moc"
