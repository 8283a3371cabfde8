/*
 * Drives the primary and ghost buttons as a user would, by pointer, keyboard and `config`, and
 * checks colours, command runs, cursor shape and size. Qt Test pairs each `_data` slot with the
 * slot of the same name and runs the latter once per row, with `init` before and `cleanup` after,
 * so a row starts with a fresh host and a zero `clicks`. The looks tests feed a row's steps to
 * `walk` and then compare both what the button reports and what it painted.
 */
#include "styled_buttons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <memory>

#include "theme.h"

using namespace tarvilon;
using namespace tarvilon::theme;

namespace {

// `grab` renders the widget with its children, so a pixel of the ghost frame may belong to the
// button inside it. `at` counts image pixels, which match widget coordinates at a device pixel
// ratio of 1.
QColor pixel(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

}  // namespace

// Each looks row is a walk of pointer and state steps from a new button, and the looks
// after it: read from the widget and from its painted pixels.
class StyledButtonsTest : public QObject {
    Q_OBJECT

  private:
    // Handed to both factories; the tests delete no button themselves and leave the end of a row
    // to `cleanup`.
    std::unique_ptr<QWidget> host;
    // A member because the commands outlive the function that builds them; one test object serves
    // all rows, hence the reset in `init`.
    int clicks = 0;

    // A button of either kind on the host whose command counts its runs in `clicks`.
    ButtonHandle* counting_button(bool ghost) {
        const auto cmd = [this] { ++clicks; };
        return ghost ? make_ghost_button(host.get(), "x", cmd)
                     : make_primary_button(host.get(), "x", cmd);
    }

    // A corner of the host, away from every button.
    void pointer_away() {
        // On the 400 by 120 host this is (398, 118), while the looks and cursor tests put their
        // button at (10, 10).
        QTest::mouseMove(host.get(), QPoint(host->width() - 2, host->height() - 2));
    }

    // Applies the steps from left to right; an empty string does nothing and leaves the button as
    // new. A press is not released here, so the caller can look at the held button and must
    // release it afterwards. An unknown step records a failure and ends the walk only, since QFAIL
    // returns from this function and not from the test.
    void walk(ButtonHandle* handle, const QString& steps) {
        QAbstractButton* button = handle->button();
        for (const QString& step : steps.split(u' ', Qt::SkipEmptyParts)) {
            if (step == u"enter") {
                QTest::mouseMove(button, button->rect().center());
            } else if (step == u"leave") {
                pointer_away();
            } else if (step == u"press") {
                QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
            } else if (step == u"key-press") {
                QTest::keyPress(button, Qt::Key_Space);
            } else if (step == u"disable") {
                handle->config(ButtonState::disabled);
            } else if (step == u"enable") {
                handle->config(ButtonState::enabled);
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
        }
    }

  private slots:
    void init() {
        host = std::make_unique<QWidget>();
        host->resize(400, 120);
        host->show();
        // Painting and pointer events need a window that is really on screen; when this fails, Qt
        // Test skips the row's test function.
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        clicks = 0;
        // The pointer may still be where the last row left it; moved off first, it cannot hover
        // over a button that is about to appear.
        pointer_away();
    }

    // Runs after a failed comparison too, which returns before the test's own release calls.
    void cleanup() { host.reset(); }

    void primary_looks_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QColor>("background");

        QTest::newRow("new") << "" << C_BLUE;
        QTest::newRow("pointer over") << "enter" << C_BLUE_D;
        QTest::newRow("pointer gone") << "enter leave" << C_BLUE;
        // Held and hovered share one colour, so this row shows only that a press keeps it; the key
        // row below, with the pointer elsewhere, shows that the press itself darkens the button.
        QTest::newRow("held down") << "enter press" << C_BLUE_D;
        QTest::newRow("held down by key, pointer elsewhere") << "key-press" << C_BLUE_D;
        QTest::newRow("disabled") << "disable" << C_PRIMARY_DISABLED;
        QTest::newRow("disabled, pointer over") << "disable enter" << C_PRIMARY_DISABLED;
        QTest::newRow("disabled, pointer gone") << "disable enter leave" << C_PRIMARY_DISABLED;
        QTest::newRow("disabled under the pointer") << "enter disable" << C_PRIMARY_DISABLED;
        // Enabling goes back to the plain colour even with the pointer inside. The hover colour
        // waits for the next enter, as the following row shows.
        QTest::newRow("enabled under the pointer") << "disable enter enable" << C_BLUE;
        QTest::newRow("enabled, then over again") << "disable enter enable leave enter" << C_BLUE_D;
    }

    void primary_looks() {
        QFETCH(QString, steps);
        QFETCH(QColor, background);
        auto* handle = make_primary_button(host.get(), "▶  Анализировать", [this] { ++clicks; });
        handle->widget()->move(10, 10);
        // A child added to a parent that is already visible stays hidden until it is shown.
        handle->widget()->show();
        walk(handle, steps);

        // The cast relies on the handle coming from `make_primary_button`.
        auto* button = static_cast<FlatButton*>(handle->button());
        QCOMPARE(button->shown_background(), background);
        QCOMPARE(button->shown_caption(), C_WHITE);
        // This close to the corner the pixel is clear of the caption, so it is pure background.
        QCOMPARE(pixel(button, {1, 1}), background);
        // Sent for every row, pressed or not, and only after the comparisons, because a release
        // would end the held look.
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
        QTest::keyRelease(button, Qt::Key_Space);
    }

    // Ten walks for each of three hover colours. Unlike the primary button, a disabled ghost still
    // answers the pointer: rim and background take the hover colours, and on leaving they become
    // the plain ones, not those set by disabling. Only the caption stays in its disabled colour
    // throughout.
    void ghost_looks_data() {
        QTest::addColumn<QColor>("hover");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QColor>("rim");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("caption");

        for (const QColor& hover : {QColor(), C_RED, C_GREEN}) {
            // An invalid colour stands for no choice of hover, for which blue is expected.
            const QColor h = hover.isValid() ? hover : C_BLUE;
            // Returns a pointer because a plain `auto` return type would drop the reference and
            // try to copy the row.
            const auto row = [&](const char* name) {
                return &QTest::newRow(
                    qPrintable(QStringLiteral("%1, hover %2")
                                   .arg(name, hover.isValid() ? hover.name() : "none")));
            };
            *row("new") << hover << "" << C_BORDER << C_WHITE << C_TEXT2;
            *row("pointer over") << hover << "enter" << h << C_BG << h;
            *row("pointer gone") << hover << "enter leave" << C_BORDER << C_WHITE << C_TEXT2;
            *row("held down") << hover << "enter press" << h << C_BG << h;
            *row("disabled") << hover << "disable" << C_BORDER2 << C_BORDER2 << C_TEXT_DISABLED;
            *row("disabled, pointer over")
                << hover << "disable enter" << h << C_BG << C_TEXT_DISABLED;
            *row("disabled, pointer gone")
                << hover << "disable enter leave" << C_BORDER << C_WHITE << C_TEXT_DISABLED;
            *row("disabled under the pointer")
                << hover << "enter disable" << C_BORDER2 << C_BORDER2 << C_TEXT_DISABLED;
            *row("enabled after a pass")
                << hover << "disable enter leave enable" << C_BORDER << C_WHITE << C_TEXT2;
            *row("enabled under the pointer")
                << hover << "disable enter enable" << C_BORDER << C_WHITE << C_TEXT2;
        }
    }

    void ghost_looks() {
        QFETCH(QColor, hover);
        QFETCH(QString, steps);
        QFETCH(QColor, rim);
        QFETCH(QColor, background);
        QFETCH(QColor, caption);
        auto* handle = make_ghost_button(
            host.get(), "⏹  Остановить", [this] { ++clicks; }, hover);
        handle->widget()->move(10, 10);
        handle->widget()->show();
        walk(handle, steps);

        auto* ghost = static_cast<GhostButton*>(handle);
        QCOMPARE(ghost->rim(), rim);
        QCOMPARE(ghost->flat_button()->shown_background(), background);
        QCOMPARE(ghost->flat_button()->shown_caption(), caption);
        QCOMPARE(pixel(ghost, {0, 0}), rim);
        // The rim is one pixel wide, so (2, 2) in the frame is (1, 1) in the button, the same spot
        // the primary test reads.
        QCOMPARE(pixel(ghost, {2, 2}), background);
        QTest::mouseRelease(handle->button(), Qt::LeftButton, {},
                            handle->button()->rect().center());
    }

    void clicks_run_the_command_only_while_enabled_data() {
        QTest::addColumn<bool>("ghost");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<int>("runs");
        QTest::newRow("primary, enabled") << false << false << 1;
        QTest::newRow("primary, disabled") << false << true << 0;
        QTest::newRow("ghost, enabled") << true << false << 1;
        QTest::newRow("ghost, disabled") << true << true << 0;
    }

    void clicks_run_the_command_only_while_enabled() {
        QFETCH(bool, ghost);
        QFETCH(bool, disabled);
        QFETCH(int, runs);
        ButtonHandle* handle = counting_button(ghost);
        handle->widget()->show();
        if (disabled) handle->config(ButtonState::disabled);
        // Without a position, `mouseClick` aims at the centre of the button.
        QTest::mouseClick(handle->button(), Qt::LeftButton);
        QCOMPARE(clicks, runs);
    }

    // A focused button of either kind is pressed from the keyboard by Space, Return and the
    // keypad's Enter, once per press; a disabled one by none of them.
    void keys_run_the_command_of_the_focused_button_data() {
        QTest::addColumn<bool>("ghost");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<int>("runs");
        for (const bool ghost : {false, true}) {
            const char* kind = ghost ? "ghost" : "primary";
            const auto row = [&](const char* key) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(kind, key)));
            };
            *row("Space") << ghost << int(Qt::Key_Space) << false << false << 1;
            *row("Return") << ghost << int(Qt::Key_Return) << false << false << 1;
            *row("keypad Enter") << ghost << int(Qt::Key_Enter) << true << false << 1;
            *row("Return, disabled") << ghost << int(Qt::Key_Return) << false << true << 0;
            *row("keypad Enter, disabled") << ghost << int(Qt::Key_Enter) << true << true << 0;
        }
    }

    void keys_run_the_command_of_the_focused_button() {
        QFETCH(bool, ghost);
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(bool, disabled);
        QFETCH(int, runs);
        ButtonHandle* handle = counting_button(ghost);
        handle->widget()->show();
        host->activateWindow();
        // Keyboard focus exists only in the active window, so activation has to finish before
        // `setFocus` is checked.
        QVERIFY(QTest::qWaitForWindowActive(host.get()));
        handle->button()->setFocus(Qt::TabFocusReason);
        QVERIFY(handle->button()->hasFocus());
        // Comes after the focus check, since Qt gives no focus to a disabled widget.
        if (disabled) handle->config(ButtonState::disabled);
        const Qt::KeyboardModifiers modifiers = keypad ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(handle->button(), Qt::Key(key), modifiers);
        QCOMPARE(clicks, runs);
        // Held down: the repeats do not press it again.
        QTest::keyPress(handle->button(), Qt::Key(key), modifiers);
        // The last argument marks the event as an auto-repeat, which is why it is built by hand
        // between the press and the release.
        QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(handle->button(), &repeat);
        QTest::keyRelease(handle->button(), Qt::Key(key), modifiers);
        // An enabled button counts one run for the click and one for the held press, 2 in all; a
        // repeat that counted would make 3. A disabled one stays at 0.
        QCOMPARE(clicks, 2 * runs);
    }

    void pointing_hand_whether_enabled_or_not_data() {
        QTest::addColumn<bool>("ghost");
        QTest::addColumn<bool>("disabled");
        QTest::newRow("primary, enabled") << false << false;
        QTest::newRow("primary, disabled") << false << true;
        QTest::newRow("ghost, enabled") << true << false;
        QTest::newRow("ghost, disabled") << true << true;
    }

    void pointing_hand_whether_enabled_or_not() {
        QFETCH(bool, ghost);
        QFETCH(bool, disabled);
        ButtonHandle* handle = ghost ? make_ghost_button(host.get(), "x", {})
                                     : make_primary_button(host.get(), "x", {});
        handle->widget()->move(10, 10);
        handle->widget()->show();
        if (disabled) handle->config(ButtonState::disabled);
        // Exists because `init` has already shown the host. The cursor is read from the window,
        // where Qt puts the shape of the widget under the pointer.
        QWindow* window = host->windowHandle();

        QTest::mouseMove(handle->button(), handle->button()->rect().center());
        QTRY_COMPARE(window->cursor().shape(), Qt::PointingHandCursor);
        pointer_away();
        // Leaving must bring the arrow back, which shows that the hand belongs to the button and
        // not to the host.
        QTRY_COMPARE(window->cursor().shape(), Qt::ArrowCursor);
    }

    // Both kinds line up in the button bar: same height, the outlined frame exactly its
    // button plus the rim.
    void geometry() {
        auto* primary = make_primary_button(host.get(), "▶  Анализировать", {});
        auto* ghost = make_ghost_button(host.get(), "📥  Выгрузить в Excel", {});
        primary->widget()->show();
        ghost->widget()->show();
        // Measured while disabled, so the state must not change the ghost's size.
        ghost->config(ButtonState::disabled);

        const QFontMetrics metrics(FONT_BOLD());
        // With a font height of 16 the primary button is 30 high; the ghost's frame must match,
        // which leaves 28 for its inner button and 2 for the rim.
        QCOMPARE(primary->widget()->height(), metrics.height() + 14);
        QCOMPARE(ghost->widget()->size(), ghost->button()->size() + QSize(2, 2));
        QCOMPARE(ghost->widget()->height(), primary->widget()->height());
    }

    void background_setting_recolours_the_ghost_rim_only() {
        auto* ghost = static_cast<GhostButton*>(make_ghost_button(host.get(), "x", {}));
        // Names the background alone; the checks below show that the inner button keeps its white
        // and stays enabled.
        ghost->config(ButtonSettings{.background = C_RED});
        QCOMPARE(ghost->rim(), C_RED);
        QCOMPARE(ghost->flat_button()->shown_background(), C_WHITE);
        QVERIFY(ghost->button()->isEnabled());
    }
};

// The test class with Q_OBJECT is defined in a source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(StyledButtonsTest)
#include "styled_buttons_test.moc"
