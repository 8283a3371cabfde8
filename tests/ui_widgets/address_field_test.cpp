/*
 * Drives the address field inside a real, active window with synthetic key and mouse events and
 * checks text, selection, clipboard, colours and menu. QTest calls init and cleanup around each
 * test function and each data row, so the widgets are always new, while the clipboard is shared by
 * the process and gets a known text in init. Key tests go through press; menu tests mostly open
 * the menu with right_click and pick an item with choose. The functions ending in _data supply the
 * rows that the test of the same name fetches.
 */
#include "address_field.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include "theme.h"
#include "window_selection.h"

using namespace tarvilon;
using namespace tarvilon::theme;

namespace {

// Native codes of one physical key as each platform reports it. Windows: virtual-key code
// and hardware scan code; X11/Wayland: XKB keycode and the keysym a Russian layout gives.
struct PhysicalKey {
    quint32 windows_vk;
    quint32 windows_scan;
    quint32 xkb_keycode;
    quint32 russian_keysym;
    QString russian_text;
};

const PhysicalKey KEY_V{86, 0x2F, 55, 0x6cd, "м"};
const PhysicalKey KEY_C{67, 0x2E, 54, 0x6d3, "с"};
const PhysicalKey KEY_X{88, 0x2D, 53, 0x6de, "ч"};
const PhysicalKey KEY_A{65, 0x1E, 38, 0x6c6, "ф"};
// With a Latin layout the field's own Ctrl+V would paste as well, unless the press is consumed.
const PhysicalKey KEY_V_LATIN{86, 0x2F, 55, 'v', "v"};

// Selects which pair of codes from a PhysicalKey goes into the native fields of the event.
enum class Platform { windows, xkb };

QKeyEvent key_event(QEvent::Type type, const PhysicalKey& key, Platform platform,
                    Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    // The Qt key is the layout's character in upper case: KEY_V gives U+041C from "м", not
    // Qt::Key_V, so a match on the Qt key alone would miss the paste. KEY_V_LATIN gives 0x56,
    // which is Qt::Key_V. The text must not be empty.
    const int qt_key = key.russian_text.toUpper().at(0).unicode();
    if (platform == Platform::windows)
        return QKeyEvent(type, qt_key, modifiers, key.windows_scan, key.windows_vk, 0,
                         key.russian_text);
    return QKeyEvent(type, qt_key, modifiers, key.xkb_keycode, key.russian_keysym, 0,
                     key.russian_text);
}

// As Qt delivers a key press: the shortcut override first, then the press itself.
bool press(QWidget* widget, const PhysicalKey& key, Platform platform = Platform::xkb,
           Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QKeyEvent override_event = key_event(QEvent::ShortcutOverride, key, platform, modifiers);
    override_event.ignore();
    QApplication::sendEvent(widget, &override_event);
    QKeyEvent press_event = key_event(QEvent::KeyPress, key, platform, modifiers);
    // A new event counts as accepted. Clearing the flag first means that the returned value is
    // true only if some receiver really took the press.
    press_event.ignore();
    QApplication::sendEvent(widget, &press_event);
    return press_event.isAccepted();
}

QClipboard* clipboard() { return QGuiApplication::clipboard(); }

}  // namespace

// addColumn and QFETCH carry these types through QMetaType, so the data-driven tests need them
// declared.
Q_DECLARE_METATYPE(Platform)
Q_DECLARE_METATYPE(PhysicalKey)
Q_DECLARE_METATYPE(tarvilon::EditShortcut)

class AddressFieldTest : public QObject {
    Q_OBJECT

  private:
    // Owns box, log and other as their Qt parent; the raw pointers below are valid only between
    // init and cleanup.
    std::unique_ptr<QWidget> host;
    std::unique_ptr<WindowSelection> selection;
    AddressField* box = nullptr;
    UrlEntry* entry = nullptr;
    QPlainTextEdit* log = nullptr;
    QPushButton* other = nullptr;

    // Sends the press alone and then looks for the active popup, so the field has to open its menu
    // on the press and without blocking. The result is null when no QMenu is up.
    QMenu* right_click(QPoint at) {
        QTest::mousePress(entry, Qt::RightButton, {}, at);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Clicks the item where it is drawn instead of triggering the action, so the menu closes and a
    // disabled item stays without effect, as for a user. The text must match exactly. QFAIL marks
    // the test as failed but returns from this helper only.
    void choose(QMenu* menu, const QString& item) {
        for (QAction* action : menu->actions()) {
            if (action->text() == item) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        QFAIL(qPrintable("no menu item " + item));
    }

  private slots:
    void init() {
        host = std::make_unique<QWidget>();
        selection = std::make_unique<WindowSelection>();
        auto* layout = new QVBoxLayout(host.get());
        other = new QPushButton("other", host.get());
        box = new AddressField(*selection, host.get());
        entry = box->url_entry();
        log = new QPlainTextEdit(host.get());
        log->setReadOnly(true);
        log->setPlainText("first line\nsecond line");
        // Makes the log's selection known to the object that box was built with, so that Ctrl+C in
        // the field can copy text selected in the log.
        selection->watch(log);
        layout->addWidget(other);
        layout->addWidget(box);
        layout->addWidget(log);
        host->resize(500, 300);
        // Checked before the window is shown, while the field cannot have the focus yet.
        QCOMPARE(box->rim(), C_BORDER);
        host->show();
        host->activateWindow();
        // Keyboard focus exists only in an active window. Without this wait, setFocus below would
        // merely choose the future focus widget, and the rim and caret checks would depend on
        // timing.
        QVERIFY(QTest::qWaitForWindowActive(host.get()));
        entry->setFocus();
        // A marker: the copy rows that must leave the clipboard alone expect to find "keep" again.
        clipboard()->setText("keep");
    }

    void cleanup() {
        // The widgets go first, so that selection is still alive while box and log, which were
        // connected with it in init, are destroyed.
        host.reset();
        selection.reset();
    }

    // The box shows 9 px of rim left and right of the field and 1 px above and below.
    void focus_turns_the_rim_blue() {
        // Samples both sides of each edge: column 8 is the last of the left rim and column 9 the
        // first of the field, width - 9 is the first column of the right rim, row 0 is rim and row
        // 1 field. Column 30 lies clear of the side rims. These are image pixels, so the numbers
        // hold at a device pixel ratio of 1.
        const auto rim_pixels_are = [this](const QColor& color) {
            const QImage image = box->grab().toImage();
            const int middle = image.height() / 2;
            return image.pixelColor(0, middle) == color && image.pixelColor(8, middle) == color &&
                   image.pixelColor(image.width() - 9, middle) == color &&
                   image.pixelColor(30, 0) == color && image.pixelColor(9, middle) == C_WHITE &&
                   image.pixelColor(30, 1) == C_WHITE;
        };
        QCOMPARE(box->rim(), C_BLUE);
        QVERIFY(rim_pixels_are(C_BLUE));
        other->setFocus();
        QCOMPARE(box->rim(), C_BORDER);
        QVERIFY(rim_pixels_are(C_BORDER));
        entry->setFocus();
        QCOMPARE(box->rim(), C_BLUE);

        // The right-click menu takes the focus only for a moment.
        QMenu* menu = right_click({10, 10});
        QVERIFY(menu);
        QCOMPARE(box->rim(), C_BLUE);
        menu->close();
        QCOMPARE(box->rim(), C_BLUE);
    }

    void field_is_its_font_line_plus_padding() {
        QCOMPARE(entry->font().pointSize(), 11);
        // The height follows the font instead of being a fixed number: a line of 17 px gives a
        // field of 17 + 14 = 31 px and a box of 33 px, with the rim's pixel above and below.
        QCOMPARE(entry->height(), entry->fontMetrics().height() + 14);
        QCOMPARE(box->height(), entry->height() + 2);
        QCOMPARE(entry->geometry().left(), 9);
        // QRect::right() is the last column inside the rectangle, hence the extra 1: in a box 100
        // px wide the field would end at column 90, and 100 - 90 - 1 = 9.
        QCOMPARE(box->width() - entry->geometry().right() - 1, 9);
    }

    // The caret is drawn in the accent blue, never in the text colour.
    void caret_is_blue() {
        entry->setText("abc");
        // Looks along the middle row for one pixel of the exact blue. It grabs entry and not box,
        // because the focused rim has the same colour and would be found instead.
        const auto has_blue = [this] {
            const QImage image = entry->grab().toImage();
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, image.height() / 2) == C_BLUE) return true;
            return false;
        };
        QVERIFY(has_blue());
        other->setFocus();
        // Without focus no caret is drawn while the text remains, which shows that the blue found
        // before was the caret and not the letters.
        QVERIFY(!has_blue());
    }

    void return_requests_a_start() {
        QSignalSpy starts(entry, &UrlEntry::start_requested);
        // Return and the keypad's Enter are different Qt keys; together they must give exactly two
        // signals.
        QTest::keyClick(entry, Qt::Key_Return);
        QTest::keyClick(entry, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(starts.count(), 2);
    }

    // The field holds "https://old.example/path" with "old" selected and the clipboard
    // "  new\n"; each shortcut arrives with a Russian layout's character.
    void shortcuts_by_physical_key_data() {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<PhysicalKey>("key");
        // Passed as a plain int and turned back into Qt::KeyboardModifiers by the test.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("selected");

        const QString before = "https://old.example/path";
        const int ctrl = Qt::ControlModifier;
        // Runs the seven cases with both sets of native codes, 14 rows in all. The platform is
        // added to the name, as in "paste, windows" and "paste, xkb", to keep the names distinct.
        for (Platform platform : {Platform::windows, Platform::xkb}) {
            const char* on = platform == Platform::windows ? "windows" : "xkb";
            // An auto return type drops the reference that newRow gives, and QTestData cannot be
            // copied, so the lambda returns the address and each row dereferences it.
            const auto row = [&](const char* name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, on)));
            };
            *row("paste") << platform << KEY_V << ctrl << "https://new.example/path"
                          << "  new\n"
                          << "";
            *row("paste, latin layout")
                << platform << KEY_V_LATIN << ctrl << "https://new.example/path"
                << "  new\n"
                << "";
            *row("paste with shift")
                << platform << KEY_V << int(ctrl | Qt::ShiftModifier) << "https://new.example/path"
                << "  new\n"
                << "";
            *row("copy") << platform << KEY_C << ctrl << before << "old"
                         << "old";
            *row("copy with alt") << platform << KEY_C << int(ctrl | Qt::AltModifier) << before
                                  << "old"
                                  << "old";
            *row("cut") << platform << KEY_X << ctrl << "https://.example/path"
                        << "old"
                        << "";
            *row("select all") << platform << KEY_A << ctrl << before << "  new\n" << before;
        }
    }

    void shortcuts_by_physical_key() {
        QFETCH(Platform, platform);
        QFETCH(PhysicalKey, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, clip);
        QFETCH(QString, selected);
        entry->setText("https://old.example/path");
        entry->setSelection(8, 3);
        clipboard()->setText("  new\n");

        QVERIFY(press(entry, key, platform, Qt::KeyboardModifiers(modifiers)));
        QCOMPARE(entry->text(), text);
        QCOMPARE(clipboard()->text(), clip);
        QCOMPARE(entry->selectedText(), selected);
        // Only the select-all rows expect the selection to equal the whole text; there the cursor
        // must also stand at the end.
        if (selected == text) QCOMPARE(entry->cursorPosition(), text.size());
    }

    void other_control_keys_reach_the_field() {
        entry->setText("");
        // Typed and not set, because setText clears the undo history and Ctrl+Z would have nothing
        // to take back.
        QTest::keyClicks(entry, "abc");
        QCOMPARE(entry->text(), "abc");
        // Ctrl+Z on a Latin layout, with the Z key's native codes.
        QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, 52, 'z', 0, "\x1a");
        // on_ctrl must return false for a key that is none of the editing shortcuts, so that the
        // press goes on to the field's ordinary undo. One undo removes the whole typed run.
        QVERIFY(!entry->on_ctrl(&undo));
        QApplication::sendEvent(entry, &undo);
        QCOMPARE(entry->text(), "");
    }

    void select_all_in_an_empty_field_selects_nothing() {
        entry->setText("");
        // The press must be consumed even though there is nothing to select.
        QVERIFY(press(entry, KEY_A));
        QVERIFY(!entry->hasSelectedText());
        QCOMPARE(entry->cursorPosition(), 0);
    }

    // Each row: clipboard, field text, selection as [start, end) with the cursor at
    // `cursor`, then the text and cursor after Ctrl+V.
    void paste_data() {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursor_after");

        // The clipboard is trimmed to "a b", three characters, and goes in between x and y at 1,
        // so the cursor ends at 1 + 3 = 4.
        QTest::newRow("at the cursor, trimmed, inner spaces kept")
            << " \t a b \r\n"
            << "xy" << 1 << 1 << 1 << "xa by" << 4;
        QTest::newRow("unicode white space")
            << QString::fromUtf8("\u00a0\u2003пример.рф\u3000\u2029") << "" << 0 << 0 << 0
            << "пример.рф" << 9;
        QTest::newRow("selection, cursor at its end") << "new"
                                                      << "a-old-b" << 2 << 5 << 5 << "a-new-b" << 5;
        // The same selection made backwards; the result must not depend on which end holds the
        // cursor.
        QTest::newRow("selection, cursor at its start")
            << "new"
            << "a-old-b" << 2 << 5 << 2 << "a-new-b" << 5;
        // The clipboard has text here, though nothing is left after trimming, so the selection is
        // replaced by nothing and the cursor stays at 2. With a cleared clipboard, in the next
        // row, the selection must survive.
        QTest::newRow("white space only deletes the selection")
            << " \n\t "
            << "a-old-b" << 2 << 5 << 5 << "a--b" << 2;
        QTest::newRow("empty clipboard changes nothing")
            << ""
            << "a-old-b" << 2 << 5 << 5 << "a-old-b" << 5;
    }

    void paste() {
        QFETCH(QString, clip);
        QFETCH(QString, before);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, cursor);
        QFETCH(QString, after);
        QFETCH(int, cursor_after);
        entry->setText(before);
        // Puts the anchor at the end opposite to the wanted cursor and then moves while marking.
        // For start 2, end 5 and cursor 2 the anchor goes to 5 and the step is 2 - 5 = -3, which
        // selects backwards. With start equal to end the step is 0 and nothing is selected.
        entry->setCursorPosition(cursor == start ? end : start);
        entry->cursorForward(true, cursor - entry->cursorPosition());
        if (clip.isEmpty())
            clipboard()->clear();
        else
            clipboard()->setText(clip);

        QVERIFY(press(entry, KEY_V));
        QCOMPARE(entry->text(), after);
        QCOMPARE(entry->cursorPosition(), cursor_after);
        // Trimming applies to what is inserted; the clipboard must keep its own text.
        QCOMPARE(clipboard()->text(), clip);
    }

    // Copy takes the window's current selection, wherever it is.
    void copy_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("clip");
        QTest::newRow("nothing selected") << ""
                                          << "keep";
        QTest::newRow("field") << "field"
                               << "old";
        // QTextCursor::selectedText() separates blocks with U+2029, so expecting "\n" here also
        // requires the copied text to have ordinary line breaks.
        QTest::newRow("log, still selected") << "log"
                                             << "line\nsecond";
        QTest::newRow("field, then log") << "field log"
                                         << "line\nsecond";
        QTest::newRow("log, then field") << "log field"
                                         << "old";
        // Once the latest selection is gone, the older one in the field is not taken up again, so
        // the copy finds nothing and leaves the clipboard as it was.
        QTest::newRow("log, since unselected") << "field log log-clear"
                                               << "keep";
    }

    void copy() {
        QFETCH(QString, setup);
        QFETCH(QString, clip);
        entry->setText("https://old.example/path");
        // The steps run in the order written, and the last selection made is the one that must be
        // copied.
        for (const QString& step : setup.split(u' ', Qt::SkipEmptyParts)) {
            if (step == u"field") {
                entry->setSelection(8, 3);
            } else if (step == u"log") {
                QTextCursor cursor = log->textCursor();
                // In "first line\nsecond line" position 6 is the start of "line" and 17 the end of
                // "second", so the selection crosses the line break.
                cursor.setPosition(6);
                cursor.setPosition(17, QTextCursor::KeepAnchor);
                log->setTextCursor(cursor);
            } else if (step == u"log-clear") {
                // Moving without KeepAnchor drops the selection.
                log->moveCursor(QTextCursor::End);
            }
        }
        QVERIFY(press(entry, KEY_C));
        QCOMPARE(clipboard()->text(), clip);
    }

    void right_click_menu() {
        entry->setText("https://old.example/path");
        entry->setCursorPosition(4);
        clipboard()->setText(" ins ");

        const QPoint at = entry->rect().center();
        QMenu* menu = right_click(at);
        QVERIFY(menu);
        QCOMPARE(menu->pos(), entry->mapToGlobal(at));
        // The right press must not move the caret to the pointer, since the paste below has to go
        // in at 4.
        QCOMPARE(entry->cursorPosition(), 4);

        QStringList items;
        QStringList disabled;
        for (QAction* action : menu->actions()) {
            items << (action->isSeparator() ? "|" : action->text());
            if (!action->isEnabled()) disabled << action->text();
            QVERIFY(action->shortcut().isEmpty());
        }
        QCOMPARE(items, QStringList({"Отменить", "Повторить", "|", "Вырезать", "Копировать",
                                     "Вставить", "|", "Выделить всё"}));
        // A text just set has nothing to undo or redo.
        QCOMPARE(disabled, QStringList({"Отменить", "Повторить"}));
        QCOMPARE(menu->font().family(), FONT().family());
        QCOMPARE(menu->font().pointSize(), 10);
        QVERIFY(!menu->isTearOffEnabled());

        // White items on a 1 px rim; the item under the pointer blue.
        QAction* paste_item = menu->actions().at(5);
        menu->setActiveAction(paste_item);
        const QImage image = menu->grab().toImage();
        // The colour samples below lie 2 px inside an item's corner, on its background and away
        // from the letters.
        QCOMPARE(image.pixelColor(0, image.height() / 2), C_BORDER);
        QCOMPARE(
            image.pixelColor(menu->actionGeometry(menu->actions().at(3)).topLeft() + QPoint(2, 2)),
            C_WHITE);
        QCOMPARE(image.pixelColor(menu->actionGeometry(paste_item).topLeft() + QPoint(2, 2)),
                 C_BLUE);

        QPointer<QMenu> first = menu;
        choose(menu, "Вставить");
        // " ins " is trimmed and inserted after "http", at the kept cursor position 4.
        QCOMPARE(entry->text(), "httpinss://old.example/path");
        // Deferred deletes wait for the event loop, which does not run here, so they are delivered
        // by hand. The null pointer then shows that a used menu is deleted and does not pile up
        // under the field.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());

        QMenu* second = right_click(at);
        QVERIFY(second);
        choose(second, "Выделить всё");
        QCOMPARE(entry->selectedText(), entry->text());
    }

    void right_click_keeps_the_selection_for_cut() {
        entry->setText("https://old.example/path");
        entry->setSelection(8, 3);
        // The press lands near the right edge, away from the selected "old", and still must not
        // clear the selection that cut needs.
        QMenu* menu = right_click({entry->width() - 5, 5});
        QVERIFY(menu);
        choose(menu, "Вырезать");
        QCOMPARE(entry->text(), "https://.example/path");
        QCOMPARE(clipboard()->text(), "old");
    }

    // What the menu pasted, its "Отменить" takes back and its "Повторить" puts back, as
    // Control+Z and Control+Y do.
    void the_menu_undoes_and_redoes() {
        entry->setText("https://old.example/path");
        entry->setSelection(8, 3);
        clipboard()->setText("new");
        choose(right_click({5, 5}), "Вставить");
        QCOMPARE(entry->text(), "https://new.example/path");

        choose(right_click({5, 5}), "Отменить");
        // A single undo brings "old" back, so removing the selection and inserting the new text
        // must count as one step.
        QCOMPARE(entry->text(), "https://old.example/path");
        QMenu* menu = right_click({5, 5});
        QVERIFY(menu);
        for (QAction* action : menu->actions()) {
            // The paste was the only step since setText, so after undoing it only redo is left.
            if (action->text() == u"Отменить") QVERIFY(!action->isEnabled());
            if (action->text() == u"Повторить") QVERIFY(action->isEnabled());
        }
        choose(menu, "Повторить");
        QCOMPARE(entry->text(), "https://new.example/path");

        // A disabled field (during a run) offers neither and keeps its text.
        entry->setEnabled(false);
        // Opens the menu by a direct call, which takes a global position.
        menu = entry->_entry_context_menu(entry->mapToGlobal(QPoint(5, 5)));
        for (QAction* action : menu->actions()) {
            if (action->text() == u"Отменить" || action->text() == u"Повторить")
                QVERIFY(!action->isEnabled());
        }
        menu->close();
        // The redo above put the paste back, so there is a step that could be undone. The
        // unchanged text therefore shows that the disabled field refuses it, while the call still
        // returns true.
        QVERIFY(entry->_entry_undo());
        QCOMPARE(entry->text(), "https://new.example/path");
    }

    void disabled_field_keeps_its_text_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("operation");
        for (const char* route : {"key", "menu"})
            for (const char* operation : {"Вырезать", "Вставить"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(operation, route)))
                    << route << operation;
    }

    void disabled_field_keeps_its_text() {
        QFETCH(QString, route);
        QFETCH(QString, operation);
        entry->setText("https://old.example/path");
        // With "old" selected and "new" on the clipboard, both cut and paste would visibly change
        // an enabled field; otherwise an unchanged text would prove nothing.
        entry->setSelection(8, 3);
        clipboard()->setText("new");
        entry->setEnabled(false);

        if (route == u"key") {
            // Whether the press counts as accepted is left open; only the text is checked.
            press(entry, operation == u"Вырезать" ? KEY_X : KEY_V);
        } else {
            choose(entry->_entry_context_menu(entry->mapToGlobal(QPoint(5, 5))), operation);
        }
        QCOMPARE(entry->text(), "https://old.example/path");
    }

    // During a run the field is disabled; the menu still opens on it, its four editing items
    // enabled, so the address can be selected and copied, while cut and paste change nothing.
    void disabled_field_still_has_its_menu() {
        const QString address = "https://run.example/path";
        entry->setText(address);
        entry->setEnabled(false);
        clipboard()->setText("new");
        // Through the window, as the pointer's press arrives, so that Qt picks the receiver.
        const auto menu_on_field = [&]() -> QMenu* {
            // The event goes to the window, so the point inside the field is given in host's
            // coordinates.
            QTest::mousePress(host->windowHandle(), Qt::RightButton, {},
                              entry->mapTo(host.get(), QPoint(10, entry->height() / 2)));
            return qobject_cast<QMenu*>(QApplication::activePopupWidget());
        };
        QMenu* menu = menu_on_field();
        QVERIFY(menu);
        QStringList items;
        for (QAction* action : menu->actions()) {
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            const bool history = action->text() == u"Отменить" || action->text() == u"Повторить";
            // Separators count as enabled too, so undo and redo are the only disabled entries.
            QCOMPARE(action->isEnabled(), !history);
        }
        QCOMPARE(items, (QStringList{"Отменить", "Повторить", "-", "Вырезать", "Копировать",
                                     "Вставить", "-", "Выделить всё"}));
        choose(menu, "Выделить всё");
        QCOMPARE(entry->selectedText(), address);

        QMenu* second = menu_on_field();
        QVERIFY(second);
        choose(second, "Копировать");
        QCOMPARE(clipboard()->text(), address);

        // The copy left the address itself on the clipboard. Pasting that over the fully selected
        // text would give the same text again, and a paste that wrongly worked would go unnoticed.
        clipboard()->setText("new");
        for (const char* operation : {"Вставить", "Вырезать"}) {
            QMenu* next = menu_on_field();
            QVERIFY(next);
            choose(next, operation);
            QCOMPARE(entry->text(), address);
        }
        // The menu operations must not enable the field as a side effect.
        QVERIFY(!entry->isEnabled());
    }

    void key_codes_by_platform_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<quint32>("scan");
        QTest::addColumn<quint32>("virtual_key");
        QTest::addColumn<EditShortcut>("shortcut");
        // Windows scan code 38 is the L key; X11 keysym 86 is a shifted V wherever it lies.
        QTest::newRow("windows V") << "windows" << 0x2Fu << 86u << EditShortcut::paste;
        QTest::newRow("windows L") << "windows" << 38u << 76u << EditShortcut::none;
        // The same code 38 that means nothing in the Windows row above is the A key here, so the
        // platform name has to decide how the number is read.
        QTest::newRow("xcb A, russian") << "xcb" << 38u << 0x6c6u << EditShortcut::select_all;
        QTest::newRow("xcb keysym V elsewhere") << "xcb" << 60u << 86u << EditShortcut::none;
        QTest::newRow("wayland X") << "wayland-egl" << 53u << 0x6deu << EditShortcut::cut;
        // The name "offscreen" does not settle which kind of codes arrives, so this Windows pair
        // and the xkb pair in the next row must both be recognised as copy.
        QTest::newRow("offscreen windows C") << "offscreen" << 0x2Eu << 67u << EditShortcut::copy;
        QTest::newRow("offscreen xkb C") << "offscreen" << 54u << 0x6d3u << EditShortcut::copy;
        QTest::newRow("offscreen Z") << "offscreen" << 52u << 90u << EditShortcut::none;
    }

    void key_codes_by_platform() {
        QFETCH(QString, platform);
        QFETCH(quint32, scan);
        QFETCH(quint32, virtual_key);
        QFETCH(EditShortcut, shortcut);
        // The Qt key is 0 and there is no text, so the result can come only from the native codes
        // and the platform name.
        const QKeyEvent event(QEvent::KeyPress, 0, Qt::ControlModifier, scan, virtual_key, 0);
        QCOMPARE(edit_shortcut(event, key_code_source_for(platform)), shortcut);
    }
};

// Creates the QApplication that widgets and clipboard need and runs the private slots as tests.
// The .moc include must follow the class, because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code that way.
QTEST_MAIN(AddressFieldTest)
#include "address_field_test.moc"
