#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QTest>
#include <QUrl>

#include "lanczos.h"
#include "logo.h"
#include "theme.h"
#include "ui_test_main.h"
#include "window_probe.h"

namespace tarvilon::testing {

using namespace theme;

namespace {

QRect rect_in(const QWidget* widget, const QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

QColor text_colour(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

void pointer_enters(QWidget* widget) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(widget, &enter);
}

void pointer_leaves(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

QLabel* label_with_text(QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

}  // namespace

// Receives what the publisher's labels ask the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    void open(const QUrl& url) { urls << url; }
};

class WindowLayoutTest : public QObject {
    Q_OBJECT

  private slots:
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
        QVERIFY(app.progress_var->height() >= app.progress_var->fontMetrics().height());
    }

    // The address box opens with its grey rim: the field has no focus until it is given one.
    void address_rim_is_grey_at_start_up() {
        App app;
        app.show();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QVERIFY(!app.url_entry->hasFocus());
        QCOMPARE(app.entry_wrap->rim(), C_BORDER);
        app.url_entry->setFocus();
        QTRY_COMPARE(app.entry_wrap->rim(), C_BLUE);
    }

    void logo_and_icon() {
        App app;
        QCOMPARE(app._icon.size(), QSize(32, 32));
        QCOMPARE(app._logo.size(), QSize(26, 26));
        QVERIFY(!app.windowIcon().isNull());
        QVERIFY(!QApplication::windowIcon().isNull());
        QLabel* logo = nullptr;
        for (QLabel* label : app.header->findChildren<QLabel*>())
            if (!label->pixmap().isNull()) logo = label;
        QVERIFY(logo);
        QCOMPARE(logo->pixmap().size(), QSize(26, 26));

        const QImage decoded = decode_png_base64(LOGO_B64);
        QCOMPARE(decoded.size(), QSize(55, 53));
        QVERIFY(decoded.hasAlphaChannel());
    }

    void undecodable_logo_data_gives_no_image_data() {
        QTest::addColumn<QByteArray>("base64");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not base64") << QByteArray("%%%not base64%%%");
        QTest::newRow("not a png") << QByteArray("aGVsbG8gd29ybGQ=");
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
        const QImage flat_out = lanczos_resize(flat, to);
        QCOMPARE(flat_out.size(), to);
        for (int y = 0; y < to.height(); ++y)
            for (int x = 0; x < to.width(); ++x)
                QCOMPARE(flat_out.pixelColor(x, y), QColor(48, 81, 180));

        // Red on transparent black: no pixel may turn dark at the edge of the shape.
        QImage shape(from, QImage::Format_ARGB32);
        shape.fill(Qt::transparent);
        for (int y = from.height() / 4; y < from.height() * 3 / 4 + 1; ++y)
            for (int x = from.width() / 4; x < from.width() * 3 / 4 + 1; ++x)
                shape.setPixelColor(x, y, QColor(220, 38, 38));
        const QImage out = lanczos_resize(shape, to).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < to.height(); ++y) {
            for (int x = 0; x < to.width(); ++x) {
                const QColor c = out.pixelColor(x, y);
                if (c.alpha() < 32) continue;  // too faint for its colour to be exact
                QVERIFY2(c.red() >= 200 && c.green() <= 60, qPrintable(c.name(QColor::HexArgb)));
            }
        }
    }

    void only_the_log_takes_height_and_only_the_address_box_width() {
        App app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QWidget* central = app.centralWidget();
        const QList<QWidget*> fixed_height{app.header,    app.input_panel,  app.btn_panel,
                                           app.stats_bar, app.progress_var, app.footer};
        auto heights = [&] {
            QList<int> all;
            for (QWidget* w : fixed_height) all << w->height();
            return all;
        };
        const QList<int> before = heights();
        const QRect log_before = rect_in(app.log_outer, central);
        const QRect entry_before = rect_in(app.entry_wrap, central);
        const QRect start_before = rect_in(app.btn_start->widget(), central);
        const QRect export_before = rect_in(app.btn_export->widget(), central);
        const QRect stat_before = rect_in(app.stat_external, central);
        auto from_right = [&](QWidget* w) {
            return central->width() - rect_in(w, central).right();
        };
        const int site_h_right = from_right(app.site_h_lbl);
        const int mail_right = from_right(app.mail_lbl);
        const int site_right = from_right(app.site_lbl);

        app.resize(920, 660);
        QTRY_COMPARE(app.log_outer->height(), log_before.height() + 100);
        QCOMPARE(heights(), before);
        QCOMPARE(app.header->height(), 52);
        QCOMPARE(rect_in(app.footer, central).bottom(), central->height() - 1);
        QCOMPARE(app.entry_wrap->width(), entry_before.width() + 100);
        QCOMPARE(rect_in(app.entry_wrap, central).left(), entry_before.left());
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
        QCOMPARE(site_right, 18 + 1);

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

        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("https", &recorder, "open");
        QDesktopServices::setUrlHandler("mailto", &recorder, "open");
        QTest::mouseClick(label, Qt::LeftButton);
        QTest::mouseClick(label_with_text(&app, QStringLiteral("© Тарвилон")), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("mailto");
        QCOMPARE(recorder.urls, QList<QUrl>{QUrl(opens)});
    }
};

TARVILON_QTEST(WindowLayoutTest);

}  // namespace tarvilon::testing

#include "window_layout_test.moc"
