/*
 * Checks the main window as a user meets it: tab order, focus marks, first sizes, how the bands
 * share a resize, the logo, and the links' colours and targets. Expected values are compared with
 * widget geometry, with palettes and with pixels grabbed from the painted window. Each test that
 * needs the window builds its own App, so focus, button states and sizes do not carry over to the
 * next one. Tests that depend on keyboard focus first wait for the window to be active, and
 * changes that may arrive through the event loop are polled with the QTRY macros. The second class
 * covers a magnified desktop and skips itself unless the process runs at pixel ratio 2.
 */
#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include "lanczos.h"
#include "logo.h"
#include "logo_view.h"
#include "theme.h"
#include "ui_test_main.h"
#include "url_recorder.h"
#include "window_geometry.h"
#include "window_probe.h"

namespace tarvilon::testing {

using namespace theme;

namespace {

// Coordinates are relative to `window`, so rectangles of widgets with different parents can be
// compared. QRect's right() and bottom() name the last pixel inside, one less than left + width or
// top + height, which the margin checks below have to allow for.
QRect rect_in(const QWidget* widget, const QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Reads the palette, not painted pixels: a hover colour is seen here only if the label changes its
// own WindowText role.
QColor text_colour(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

// Sends the event straight to the widget without moving the real cursor. sendEvent returns after
// the widget has handled it, so the colour can be checked on the next line.
void pointer_enters(QWidget* widget) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(widget, &enter);
}

// Leaving carries no position, so a plain QEvent of type Leave is enough.
void pointer_leaves(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

// The text must match exactly, and the first match in the search through all descendants wins.
QLabel* label_with_text(QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text) return label;
    // Null means that no label under `root` carries the text.
    return nullptr;
}

}  // namespace

// Which of the window's controls has the keyboard focus, by the name of its handle.
QString focus_name(App& app) {
    QWidget* focused = QApplication::focusWidget();
    if (focused == &app) return QStringLiteral("window");
    if (focused == app.url_entry) return QStringLiteral("field");
    if (focused == app.btn_start->button()) return QStringLiteral("start");
    if (focused == app.btn_stop->button()) return QStringLiteral("stop");
    if (focused == app.btn_export->button()) return QStringLiteral("export");
    if (focused == app.log) return QStringLiteral("log");
    // An unexpected widget is reported by its class name, so a failed comparison of chains shows
    // where the focus went.
    return focused ? QString::fromLatin1(focused->metaObject()->className())
                   : QStringLiteral("none");
}

// Renders the whole window afresh for one pixel, so overlapping children and parents count as they
// do on screen. mapTo gives logical coordinates while pixelColor wants image pixels; the two agree
// only at pixel ratio 1.
QColor painted(App& app, QWidget* widget, QPoint at) {
    return app.grab().toImage().pixelColor(widget->mapTo(&app, at));
}

class WindowLayoutTest : public QObject {
    Q_OBJECT

  private slots:
    // Tab runs field, start, stop, export, log and round again, passing over disabled buttons
    // and never stopping at the window itself; Shift+Tab runs the other way.
    void tab_chain_data() {
        QTest::addColumn<bool>("all_enabled");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QStringList>("chain");
        // The chain runs past its last control to show that it wraps: five controls, then field
        // and start again. The window's own name is absent, so a stop there would fail the
        // comparison.
        const QStringList all{"field", "start", "stop", "export", "log", "field", "start"};
        QTest::newRow("all enabled") << true << false << all;
        QTest::newRow("at start-up")
            << false << false << QStringList{"field", "start", "log", "field", "start"};
        // Starting from the window, the first step back lands on the last control, the log, and
        // the sixth shows the wrap to it again.
        QTest::newRow("backwards")
            << true << true << QStringList{"log", "export", "stop", "start", "field", "log"};
    }
    void tab_chain() {
        QFETCH(bool, all_enabled);
        QFETCH(bool, backwards);
        QFETCH(QStringList, chain);
        App app;
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        // The window itself holds the focus before the first key, so the first Tab must reach the
        // field and the first Shift+Tab the log.
        QCOMPARE(focus_name(app), QStringLiteral("window"));
        if (all_enabled) {
            app.btn_stop->config(ButtonState::enabled);
            app.btn_export->config(ButtonState::enabled);
        }
        QStringList seen;
        for (int i = 0; i < chain.size(); ++i) {
            // The key goes to whatever holds the focus now, looked up again at each step because
            // the previous key moved it. Shift+Tab is sent as Key_Backtab with Shift, the form in
            // which Qt delivers it from a keyboard.
            QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            seen << focus_name(app);
        }
        QCOMPARE(seen, chain);
    }

    // Each control shows that it has the focus: a white ring inside the start button, a blue
    // one inside the outlined buttons' rim, a blue rim around the log, as around the address.
    // At start-up none of them shows it.
    void focus_marks_are_painted() {
        App app;
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        app.btn_stop->config(ButtonState::enabled);
        app.btn_export->config(ButtonState::enabled);
        QWidget* start = app.btn_start->button();
        QWidget* stop = app.btn_stop->button();
        QWidget* exporting = app.btn_export->button();
        // One pixel that tells focus from no focus. `control` takes the focus, but the mark may be
        // painted by the frame around it, `painted_on`, and `at` is in that frame's coordinates.
        struct Mark {
            QWidget* control;
            QWidget* painted_on;
            QPoint at;
            QColor focused;
            QColor unfocused;
        };
        // Half the log frame's height, so the sample lies on the straight left rim, away from the
        // corners.
        const int side = app.log_outer->height() / 2;
        const std::vector<Mark> marks{
            {app.url_entry, app.address_field, QPoint(0, 0), C_BLUE, C_BORDER},
            {start, start, QPoint(3, 3), C_WHITE, C_BLUE},
            {stop, stop, QPoint(1, 1), C_BLUE, C_WHITE},
            {exporting, exporting, QPoint(exporting->width() - 2, 5), C_BLUE, C_WHITE},
            {app.log, app.log_outer, QPoint(0, side), C_BLUE, C_BORDER},
        };
        for (const Mark& mark : marks)
            QCOMPARE(painted(app, mark.painted_on, mark.at), mark.unfocused);
        // After each move all five marks are checked, not just the new one, so a control that
        // keeps its ring after losing the focus fails too.
        for (const Mark& focused : marks) {
            focused.control->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(focused.control->hasFocus());
            for (const Mark& mark : marks) {
                // The marks are told apart by address, which works because both loops take
                // references into the same vector; a loop by value would never match.
                QCOMPARE(painted(app, mark.painted_on, mark.at),
                         &mark == &focused ? mark.focused : mark.unfocused);
            }
        }
    }

    // The rows fix the room kept free on the screen: 16 across and 48 down. A wanted size of 820 x
    // 560 just fits in 836 x 608, while 800 x 500 leaves 784 x 452. Width and height are cut
    // separately, so the short screen keeps its 820.
    void fit_on_screen_data() {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("room to spare") << QSize(820, 560) << QSize(1600, 1000) << QSize(820, 560);
        QTest::newRow("just room") << QSize(820, 560) << QSize(836, 608) << QSize(820, 560);
        QTest::newRow("1600x1000 at scale 2")
            << QSize(820, 560) << QSize(800, 500) << QSize(784, 452);
        QTest::newRow("short screen") << QSize(820, 560) << QSize(1366, 500) << QSize(820, 452);
        QTest::newRow("minimum on a tiny screen")
            << QSize(680, 460) << QSize(640, 480) << QSize(624, 432);
    }
    void fit_on_screen() {
        QFETCH(QSize, wanted);
        QFETCH(QSize, available);
        QFETCH(QSize, fitted);
        QCOMPARE(tarvilon::fit_on_screen(wanted, available), fitted);
    }

    void window_settings_and_initial_state() {
        App app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QCOMPARE(app.windowTitle(), QStringLiteral("Тарвилон — Проверка ссылок"));
        QCOMPARE(app.size(), QSize(820, 560));
        QCOMPARE(app.minimumSize(), QSize(680, 460));
        QCOMPARE(app.header->height(), 52);

        QCOMPARE(counters_of(app), ZERO_COUNTERS);
        QCOMPARE(text_colour(app.stat_pages), C_TEXT2);
        QCOMPARE(text_colour(app.stat_broken), C_RED);
        QCOMPARE(text_colour(app.stat_external), C_ACCENT);
        QCOMPARE(controls_of(app), (Controls{true, false, false, true, ""}));
        QVERIFY(app.url_entry->text().isEmpty());
        QVERIFY(app.log->lines().empty());
        QVERIFY(app.log->isReadOnly());
        QCOMPARE(app.btn_start->button()->text(), QStringLiteral("▶  Анализировать"));
        QCOMPARE(app.btn_stop->button()->text(), QStringLiteral("⏹  Остановить"));
        QCOMPARE(app.btn_export->button()->text(), QStringLiteral("📥  Выгрузить в Excel"));
        // The progress line holds its one line of height while empty.
        QVERIFY(app.progress_label->height() >= app.progress_label->fontMetrics().height());
    }

    // The address box opens with its grey rim: the field has no focus until it is given one.
    void address_rim_is_grey_at_start_up() {
        App app;
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        // Checked only once the window is active; in an inactive window the field could not have
        // the focus anyway, and the check would prove nothing.
        QVERIFY(!app.url_entry->hasFocus());
        QCOMPARE(app.address_field->rim(), C_BORDER);
        app.url_entry->setFocus();
        QTRY_COMPARE(app.address_field->rim(), C_BLUE);
    }

    void logo_and_icon() {
        App app;
        QCOMPARE(app._icon.size(), QSize(32, 32));
        QCOMPARE(app._logo.size(), QSize(26, 26));
        QVERIFY(!app.windowIcon().isNull());
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(app.logo_view);
        QCOMPARE(app.logo_view->size(), QSize(26, 26));
        QCOMPARE(app.logo_view->shown(), app._logo);  // at pixel ratio 1, _logo itself
        // The icon also offers 64 x 64, so it holds more than the 32 x 32 `_icon` checked above.
        QVERIFY(app.windowIcon().availableSizes().contains(QSize(64, 64)));

        const QImage decoded = decode_png_base64(LOGO_B64);
        QCOMPARE(decoded.size(), QSize(55, 53));
        QVERIFY(decoded.hasAlphaChannel());
    }

    void undecodable_logo_data_gives_no_image_data() {
        QTest::addColumn<QByteArray>("base64");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not base64") << QByteArray("%%%not base64%%%");
        QTest::newRow("not a png") << QByteArray("aGVsbG8gd29ybGQ=");
        // Cuts the real logo's base64 after 200 characters, so the data starts properly and then
        // stops short. The constructor does not check the length, so LOGO_B64 must stay at least
        // that long.
        QTest::newRow("cut png") << QByteArray(LOGO_B64.data(), 200);
    }
    void undecodable_logo_data_gives_no_image() {
        QFETCH(QByteArray, base64);
        QVERIFY(decode_png_base64(std::string_view(base64.constData(), base64.size())).isNull());
    }

    void lanczos_keeps_flat_colour_and_clean_edges_data() {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("logo to icon") << QSize(55, 53) << QSize(32, 32);
        QTest::newRow("logo to header") << QSize(55, 53) << QSize(26, 26);
        QTest::newRow("enlarge") << QSize(10, 7) << QSize(33, 20);
        QTest::newRow("one pixel") << QSize(55, 53) << QSize(1, 1);
    }
    void lanczos_keeps_flat_colour_and_clean_edges() {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QImage flat(from, QImage::Format_ARGB32);
        flat.fill(QColor(48, 81, 180));
        // A flat colour comes back unchanged only if the filter's weights add up to one at every
        // output pixel, those at the borders included, where part of the filter falls outside the
        // picture.
        const QImage flat_out = lanczos_resize(flat, to);
        QCOMPARE(flat_out.size(), to);
        for (int y = 0; y < to.height(); ++y)
            for (int x = 0; x < to.width(); ++x)
                QCOMPARE(flat_out.pixelColor(x, y), QColor(48, 81, 180));

        // Red on transparent black: no pixel may turn dark at the edge of the shape.
        QImage shape(from, QImage::Format_ARGB32);
        shape.fill(Qt::transparent);
        // The block covers roughly the middle half each way: for 55 x 53, columns 13 to 41 and
        // rows 13 to 39. That leaves a transparent margin on all sides for the filter to mix with.
        for (int y = from.height() / 4; y < from.height() * 3 / 4 + 1; ++y)
            for (int x = from.width() / 4; x < from.width() * 3 / 4 + 1; ++x)
                shape.setPixelColor(x, y, QColor(220, 38, 38));
        const QImage out = lanczos_resize(shape, to).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < to.height(); ++y) {
            for (int x = 0; x < to.width(); ++x) {
                const QColor c = out.pixelColor(x, y);
                if (c.alpha() < 32) continue;  // too faint for its colour to be exact
                // Mixing colours without weighting them by alpha would pull in the black of the
                // transparent pixels: a half-covered edge would show red near 110 instead of 220.
                // The bounds leave a little room around the shape's red 220 and green 38.
                QVERIFY2(c.red() >= 200 && c.green() <= 60, qPrintable(c.name(QColor::HexArgb)));
            }
        }
    }

    void only_the_log_takes_height_and_only_the_address_box_width() {
        App app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QWidget* central = app.centralWidget();
        const QList<QWidget*> fixed_height{app.header,    app.input_panel,    app.btn_panel,
                                           app.stats_bar, app.progress_label, app.footer};
        // Collected in a fixed order, so the lists from before and after the resize compare band
        // by band.
        auto heights = [&] {
            QList<int> all;
            for (QWidget* w : fixed_height) all << w->height();
            return all;
        };
        const QList<int> before = heights();
        const QRect log_before = rect_in(app.log_outer, central);
        const QRect entry_before = rect_in(app.address_field, central);
        const QRect start_before = rect_in(app.btn_start->widget(), central);
        const QRect export_before = rect_in(app.btn_export->widget(), central);
        const QRect stat_before = rect_in(app.stat_external, central);
        // Measured to the last pixel inside the widget, so the result is the margin plus one.
        auto from_right = [&](QWidget* w) {
            return central->width() - rect_in(w, central).right();
        };
        const int site_h_right = from_right(app.site_h_lbl);
        const int mail_right = from_right(app.mail_lbl);
        const int site_right = from_right(app.site_lbl);

        app.resize(920, 660);
        // The window grows by 100 each way. Polling for the log's new height lets the layout
        // settle before the plain comparisons that follow.
        QTRY_COMPARE(app.log_outer->height(), log_before.height() + 100);
        QCOMPARE(heights(), before);
        QCOMPARE(app.header->height(), 52);
        QCOMPARE(rect_in(app.footer, central).bottom(), central->height() - 1);
        QCOMPARE(app.address_field->width(), entry_before.width() + 100);
        QCOMPARE(rect_in(app.address_field, central).left(), entry_before.left());
        QCOMPARE(rect_in(app.btn_start->widget(), central), start_before);
        QCOMPARE(rect_in(app.btn_export->widget(), central), export_before);
        QCOMPARE(rect_in(app.stat_external, central), stat_before);
        QCOMPARE(from_right(app.site_h_lbl), site_h_right);
        QCOMPARE(from_right(app.mail_lbl), mail_right);
        QCOMPARE(from_right(app.site_lbl), site_right);
        QCOMPARE(app.log_outer->width(), log_before.width() + 100);
        // The margins the bands keep from the window's edges.
        QCOMPARE(rect_in(app.log_outer, central).left(), 18);
        QCOMPARE(rect_in(app.btn_start->widget(), central).left(), 18);
        // With a right margin of 18 in a central widget 820 wide, right() is 801 and from_right
        // gives 19, hence the extra one.
        QCOMPARE(site_right, 18 + 1);

        // Asks for far less than the minimum size, which must hold the window at 680 x 460 or
        // more.
        app.resize(100, 100);
        QTRY_VERIFY(app.width() >= 680 && app.height() >= 460);
    }

    void publisher_labels_react_to_the_pointer_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QColor>("normal");
        QTest::addColumn<QColor>("hover");
        QTest::addColumn<QString>("opens");
        QTest::newRow("header web address")
            << "site_h_lbl" << C_BLUE << C_ACCENT << "https://tarvilon.ru/";
        QTest::newRow("header e-mail")
            << "mail_lbl" << C_TEXT3 << C_ACCENT << "mailto:info@tarvilon.ru";
        QTest::newRow("footer web address")
            << "site_lbl" << C_TEXT3 << C_BLUE << "https://tarvilon.ru/";
    }
    void publisher_labels_react_to_the_pointer() {
        QFETCH(QString, which);
        QFETCH(QColor, normal);
        QFETCH(QColor, hover);
        QFETCH(QString, opens);
        App app;
        app.show();
        QLabel* label = which == "site_h_lbl" ? app.site_h_lbl
                        : which == "mail_lbl" ? app.mail_lbl
                                              : app.site_lbl;
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(text_colour(label), normal);
        pointer_enters(label);
        QCOMPARE(text_colour(label), hover);
        pointer_leaves(label);
        QCOMPARE(text_colour(label), normal);

        // Must exist before the clicks, as it takes over the opening of addresses; without it they
        // would go to the desktop.
        UrlRecorder recorder;
        QTest::mouseClick(label, Qt::LeftButton);
        QTest::mouseClick(label_with_text(&app, QStringLiteral("© Тарвилон")), Qt::LeftButton);
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl(opens)});
    }
};

// Runs during static initialisation, before main has made the QApplication, so only a factory is
// stored and the test object is built when its turn comes.
TARVILON_QTEST(WindowLayoutTest);

// The window on a magnified desktop (run with QT_SCALE_FACTOR=2 on the 1600 x 1000 screen).
class WindowScaleTest : public QObject {
    Q_OBJECT

  private slots:
    // A skip here skips every test of the class, so a run of all classes at another pixel ratio
    // passes over it.
    void initTestCase() {
        if (qApp->devicePixelRatio() != 2) QSKIP("needs QT_SCALE_FACTOR=2");
    }

    // 820 x 560 is 1640 x 1120 device pixels, more than the screen: the window fits instead.
    void first_size_fits_the_screen() {
        App app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const QSize available = app.screen()->availableGeometry().size();
        QCOMPARE(available, QSize(800, 500));
        QCOMPARE(app.size(), QSize(784, 452));
        // Only the height of the usual 680 x 460 minimum is cut, to 452, as 680 still fits in the
        // 784 available. A minimum left at 460 would force the window taller than its fitted size.
        QCOMPARE(app.minimumSize(), QSize(680, 452));
        QCOMPARE(app.header->height(), 52);
        QVERIFY(app.footer->isVisible());
        // The footer's lower edge meets the window's, so the reduced height has not pushed it out
        // of view.
        QCOMPARE(app.footer->mapTo(&app, QPoint(0, app.footer->height())).y(), app.height());
    }

    // The logo is resampled to 52 x 52 device pixels, not a 26 x 26 picture blown up.
    void logo_is_drawn_at_the_device_pixel_ratio() {
        App app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const QImage shown = app.logo_view->shown();
        QCOMPARE(shown.size(), QSize(52, 52));
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        QImage expected = lanczos_resize(decode_png_base64(LOGO_B64), QSize(52, 52));
        expected.setDevicePixelRatio(2);
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
                 expected.convertToFormat(QImage::Format_ARGB32));

        // On the header's white, pixel for pixel.
        const QImage window = app.grab().toImage();
        QCOMPARE(window.devicePixelRatio(), 2.0);
        // The grabbed image is in device pixels, so the logical position is doubled before it is
        // used as an offset.
        const QPoint origin = app.logo_view->mapTo(&app, QPoint(0, 0)) * 2;
        QImage over_white(52, 52, QImage::Format_ARGB32);
        over_white.fill(C_WHITE);
        // At ratio 2 the painter would draw the picture over 26 x 26 pixels; at ratio 1 it fills
        // all 52 x 52 of `over_white`.
        expected.setDevicePixelRatio(1);
        // The temporary painter ends with this statement, so the drawing is finished before the
        // pixels are read.
        QPainter(&over_white).drawImage(0, 0, expected);
        int worst = 0;
        for (int y = 0; y < 52; ++y) {
            for (int x = 0; x < 52; ++x) {
                const QColor a = window.pixelColor(origin + QPoint(x, y));
                const QColor b = over_white.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()),
                                  std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            }
        }
        // `worst` is the largest difference in any one colour channel. Two steps of 255 leave room
        // for rounding where translucent edges are blended, and the number is printed on failure.
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }
};

TARVILON_QTEST(WindowScaleTest);

}  // namespace tarvilon::testing

#include "window_layout_test.moc"
