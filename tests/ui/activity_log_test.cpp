#include "activity_log.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include "theme.h"
#include "ui_test_main.h"

// Lets LogTag travel in a QVariant, which addColumn and QFETCH need. It stands outside the
// namespace because the macro specialises a Qt template that lives at global scope.
Q_DECLARE_METATYPE(tarvilon::LogTag)

namespace tarvilon::testing {

using namespace theme;

namespace {
// An address of `length` characters with no space in it, as long links are.
QString long_address(int length) {
    QString address = QStringLiteral("http://127.0.0.1:8080/");
    for (int i = 0; address.size() < length; ++i) address += QStringLiteral("раздел-%1/").arg(i);
    return address.left(length);
}

// Reads the format of the line's first run of text, counting lines from 0. The line must exist and
// hold text: an empty block has no fragment to read.
QTextCharFormat format_of_line(const ActivityLog& log, int line) {
    const QTextBlock block = log.document()->findBlockByNumber(line);
    return block.begin().fragment().charFormat();
}
}  // namespace

class ActivityLogTest : public QObject {
    Q_OBJECT

  private slots:
    void tags_colour_their_lines_data() {
        QTest::addColumn<LogTag>("tag");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("bold");
        QTest::newRow("ok") << LogTag::ok << C_GREEN_TEXT << false;
        QTest::newRow("broken") << LogTag::broken << C_RED << false;
        QTest::newRow("page") << LogTag::page << C_BLUE << false;
        QTest::newRow("header") << LogTag::header << C_TEXT << true;
        QTest::newRow("warn") << LogTag::warn << QColor("#b45309") << false;
        QTest::newRow("external") << LogTag::external << C_ACCENT << false;
        QTest::newRow("skip") << LogTag::skip << C_TEXT3 << false;
    }
    void tags_colour_their_lines() {
        QFETCH(LogTag, tag);
        QFETCH(QColor, colour);
        QFETCH(bool, bold);
        ActivityLog log;
        log.append_line("before", LogTag::none);
        log.append_line("tagged line", tag);
        log.append_line("after", LogTag::none);

        const QTextCharFormat tagged = format_of_line(log, 1);
        QCOMPARE(tagged.foreground().color(), colour);
        QCOMPARE(tagged.font().bold() || tagged.fontWeight() >= QFont::Bold, bold);
        if (bold) QCOMPARE(tagged.font().pointSize(), 9);
        // Untagged lines neighbouring it keep the view's own colour.
        QVERIFY(!format_of_line(log, 0).hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(!format_of_line(log, 2).hasProperty(QTextFormat::ForegroundBrush));
        QCOMPARE(log.palette().color(QPalette::Text), C_TEXT);
        QCOMPARE(log.lines()[1], (LogLine{"tagged line", tag}));
    }

    void the_user_cannot_type_into_it() {
        ActivityLog log;
        log.show();
        log.append_line("строка", LogTag::ok);
        log.setFocus();
        QTest::keyClicks(&log, "typed");
        QTest::keyClick(&log, Qt::Key_Return);
        QTest::keyClick(&log, Qt::Key_Backspace);
        QVERIFY(log.isReadOnly());
        QCOMPARE(log.lines(), (std::vector<LogLine>{{"строка", LogTag::ok}}));
        // One appended line makes two blocks, the line and the empty one after its line break. A
        // Return that got through would make three.
        QCOMPARE(log.document()->blockCount(), 2);
    }

    void empty_texts_give_empty_lines() {
        ActivityLog log;
        log.append_line("", LogTag::none);
        log.append_line("", LogTag::warn);
        QCOMPARE(log.lines(), (std::vector<LogLine>{{"", LogTag::none}, {"", LogTag::warn}}));
    }

    // A 340-character link wraps inside the view, every part of it on screen; the parts after
    // the first begin under the line's second word, and the line stays one line of the log.
    void long_lines_wrap_under_their_second_word_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("hang_at");
        QTest::newRow("link") << "    ✗ [Внешняя] [404] "
                              << "[Внешняя]";
        QTest::newRow("page") << "[12] "
                              << "http";
        QTest::newRow("site") << "Сайт: "
                              << "http";
    }
    void long_lines_wrap_under_their_second_word() {
        QFETCH(QString, prefix);
        QFETCH(QString, hang_at);
        ActivityLog log;
        log.resize(500, 300);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        const QString line = prefix + long_address(340);
        log.append_line(line, LogTag::broken);
        QCOMPARE(log.lines(), (std::vector<LogLine>{{line, LogTag::broken}}));

        const QTextBlock block = log.document()->firstBlock();
        const QTextLayout* layout = block.layout();
        QVERIFY(layout->lineCount() >= 3);
        const qreal indent = layout->lineAt(0).cursorToX(int(line.indexOf(hang_at)));
        QVERIFY(indent > 0);
        const int view_width = log.viewport()->width();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine part = layout->lineAt(i);
            QCOMPARE(part.x(), i == 0 ? 0.0 : indent);
            QVERIFY2(part.x() + part.naturalTextWidth() <= view_width + 0.5,
                     qPrintable(QString::number(i)));
        }
        // The link's last character is on screen: the view follows the end of a wrapped line.
        QTextCursor end(block);
        end.movePosition(QTextCursor::EndOfBlock);
        QVERIFY(log.viewport()->rect().contains(log.cursorRect(end)));
        QCOMPARE(log.horizontalScrollBar()->maximum(), 0);
    }

    // A line changed where it stands (the plain layout lays it out at once, its own way) keeps
    // its indent.
    void a_line_edited_in_place_keeps_its_indent() {
        ActivityLog log;
        log.resize(500, 300);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        log.append_line("[1] " + long_address(300), LogTag::page);
        log.append_line("after", LogTag::none);
        const QTextBlock block = log.document()->firstBlock();
        QTextCursor inside(block);
        inside.setPosition(block.position() + 30);
        inside.insertText(QStringLiteral("вставка"));
        const QTextLayout* layout = block.layout();
        QVERIFY(layout->lineCount() >= 2);
        const qreal indent = layout->lineAt(0).cursorToX(int(block.text().indexOf("http")));
        for (int i = 1; i < layout->lineCount(); ++i) QCOMPARE(layout->lineAt(i).x(), indent);
    }

    // Many wrapped lines: appending keeps the last one whole in view, and a narrower view
    // wraps them again.
    void wrapped_lines_keep_the_end_in_view() {
        ActivityLog log;
        log.resize(500, 200);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        for (int i = 0; i < 60; ++i)
            log.append_line("    ✗ [404] " + long_address(200 + i), LogTag::broken);
        QScrollBar* bar = log.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        const QTextCursor end(log.document()->lastBlock());
        QVERIFY(log.viewport()->rect().contains(log.cursorRect(end)));
        QVERIFY(log.document()->lineCount() > 3 * 60);

        log.resize(300, 200);
        QTest::qWait(50);
        log.append_line("after", LogTag::ok);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(log.viewport()->rect().contains(
            log.cursorRect(QTextCursor(log.document()->lastBlock()))));
    }

    // Dragging a selection past the right edge, as a user selecting a long address would, does
    // not leave the view scrolled sideways: every line still begins at the left edge.
    void a_selection_dragged_past_the_edge_does_not_scroll_sideways() {
        ActivityLog log;
        log.resize(400, 200);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        log.append_line("[1] " + long_address(340), LogTag::page);
        for (int i = 0; i < 5; ++i) log.append_line("    ✓ OK [200]", LogTag::ok);
        log.verticalScrollBar()->setValue(0);
        QWidget* view = log.viewport();
        const QPoint start = log.cursorRect(QTextCursor(log.document()->firstBlock())).center();
        QTest::mousePress(view, Qt::LeftButton, {}, start);
        for (int x = start.x(); x < view->width() + 300; x += 40) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, start.y()),
                             view->mapToGlobal(QPointF(x, start.y())), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(view, &move);
        }
        // The drag's own scrolling runs on a timer and reads where the pointer is.
        QCursor::setPos(view->mapToGlobal(QPoint(view->width() + 300, start.y())));
        QTest::qWait(300);
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->width() + 300, start.y()));
        QCOMPARE(log.horizontalScrollBar()->value(), 0);
        QVERIFY(log.textCursor().hasSelection());
        const QTextCursor first_line(log.document()->firstBlock());
        QVERIFY(log.cursorRect(first_line).left() < 10);
    }

    // While the view is at the end every append keeps the end in view; the scrollbar stays
    // the log's own, 12 wide.
    void a_view_at_the_end_follows_it() {
        ActivityLog log;
        log.resize(400, 200);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        for (int i = 0; i < 200; ++i) log.append_line(QString::number(i), LogTag::none);
        QScrollBar* bar = log.verticalScrollBar();
        // Without an overflow both value and maximum would be 0 and the next comparison would
        // prove nothing.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(log.follows_end());
        QCOMPARE(bar->width(), 12);
        QVERIFY(bar->isVisible());
    }

    // The user scrolls up to read, with the wheel or the scrollbar: new lines arrive below
    // without moving the view. Back at the end it follows again, and a clear (the next run)
    // makes it follow wherever it was.
    void scrolling_away_holds_the_view_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("wheel") << "wheel";
        QTest::newRow("scrollbar") << "scrollbar";
    }
    void scrolling_away_holds_the_view() {
        QFETCH(QString, how);
        ActivityLog log;
        log.resize(400, 200);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        for (int i = 0; i < 200; ++i) log.append_line(QString::number(i), LogTag::none);
        QScrollBar* bar = log.verticalScrollBar();
        if (how == u"wheel") {
            const QPoint at = log.viewport()->rect().center();
            // A wheel notch is 120 units, so this is five notches; a positive value turns the
            // wheel away from the user and scrolls up.
            QWheelEvent wheel(at, log.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * 5),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // sendEvent delivers before it returns, so the bar has already moved when its value is
            // read below.
            QApplication::sendEvent(log.viewport(), &wheel);
        } else {
            bar->setValue(bar->maximum() / 2);
        }
        const int held = bar->value();
        QVERIFY(held < bar->maximum());
        // The text at the top edge is kept as well as the bar's value, so the check covers what
        // the reader sees.
        const QString first_seen = log.cursorForPosition(QPoint(0, 0)).block().text();
        for (int i = 0; i < 50; ++i) log.append_line("later " + QString::number(i), LogTag::ok);
        QCOMPARE(bar->value(), held);
        QCOMPARE(log.cursorForPosition(QPoint(0, 0)).block().text(), first_seen);
        QVERIFY(!log.follows_end());

        bar->setValue(bar->maximum());  // back to the end
        log.append_line("after coming back", LogTag::ok);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(log.lines().back().text, QStringLiteral("after coming back"));

        // Leaves the end first, so that following again can only come from the clear.
        bar->setValue(0);
        log.clear_lines();
        for (int i = 0; i < 100; ++i) log.append_line(QString::number(i), LogTag::none);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(bar->maximum() > 0);
    }

    // Text selected while lines keep arriving stays where the user selected it, even at the end.
    void a_selection_stays_in_view() {
        ActivityLog log;
        log.resize(400, 200);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        for (int i = 0; i < 200; ++i) log.append_line("line" + QString::number(i), LogTag::none);
        QScrollBar* bar = log.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        // A double click on the last full line selects its word, as a user would.
        const QRect last = log.cursorRect(QTextCursor(log.document()->findBlockByNumber(199)));
        // The cursor rectangle sits at the line's left edge; four pixels to the right lands inside
        // the word.
        QTest::mouseDClick(log.viewport(), Qt::LeftButton, {}, last.center() + QPoint(4, 0));
        QCOMPARE(log.textCursor().selectedText(), QStringLiteral("line199"));
        for (int i = 0; i < 50; ++i) log.append_line("later " + QString::number(i), LogTag::ok);
        const QRect selected = log.cursorRect(log.textCursor());
        // Fifty more lines overfill a view 200 pixels high, so following the end would have pushed
        // the selection out of sight.
        QVERIFY(log.viewport()->rect().contains(selected));
        QCOMPARE(log.textCursor().selectedText(), QStringLiteral("line199"));
    }

    void bidirectional_controls_are_shown_as_escapes() {
        // An address that a right-to-left override would show as ".../gnp.exe" read backwards.
        const char16_t controls[] = {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C,
                                     0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
        ActivityLog log;
        for (char16_t c : controls) {
            const QString hex = QString::number(c, 16).toUpper().rightJustified(4, '0');
            log.append_line("    ✗ [Внешняя] [404] http://h/" + QString(QChar(c)) + "exe.png",
                            LogTag::broken);
            QCOMPARE(log.lines().back().text,
                     "    ✗ [Внешняя] [404] http://h/\\u" + hex + "exe.png");
            // The document is searched too, since lines() alone would not show what is displayed.
            QVERIFY(!log.document()->toPlainText().contains(QChar(c)));
        }
        // Right-to-left letters are text, not controls: they stay.
        log.append_line("http://h/שלום", LogTag::page);
        QCOMPARE(log.lines().back().text, QString("http://h/שלום"));
    }

    void clear_empties_it() {
        ActivityLog log;
        for (int i = 0; i < 5; ++i) log.append_line("x", LogTag::broken);
        log.clear_lines();
        QVERIFY(log.lines().empty());
        log.append_line("first", LogTag::header);
        // Comparing the whole list shows that no old line or tag survives beside the new one.
        QCOMPARE(log.lines(), (std::vector<LogLine>{{"first", LogTag::header}}));
        QVERIFY(log.isReadOnly());
    }
};

TARVILON_QTEST(ActivityLogTest);

}  // namespace tarvilon::testing

#include "activity_log_test.moc"
