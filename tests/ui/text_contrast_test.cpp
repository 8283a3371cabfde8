// Every text the window shows reads at 4.5:1 or more against what it stands on, the WCAG
// measure for small text, computed here from the colours the real widgets are given.

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cmath>

#include "link_label.h"
#include "log_find_bar.h"
#include "theme.h"
#include "ui_test_main.h"
#include "window_probe.h"

namespace tarvilon::testing {

using namespace theme;

namespace {

constexpr double SMALL_TEXT_CONTRAST = 4.5;

// WCAG 2 relative luminance of an sRGB colour.
double luminance(const QColor& colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

// The contrast of `text` drawn on `background`; a translucent text is first blended with it.
double contrast(const QColor& text, const QColor& background) {
    const double alpha = text.alphaF();
    const auto mixed = [&](int t, int b) { return int(std::lround(alpha * t + (1 - alpha) * b)); };
    const QColor shown(mixed(text.red(), background.red()), mixed(text.green(), background.green()),
                       mixed(text.blue(), background.blue()));
    const double la = luminance(shown);
    const double lb = luminance(background);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a widget is painted on: its own background when it fills one, else its nearest
// ancestor's that does.
QColor background_of(const QWidget* widget) {
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (at->autoFillBackground()) return at->palette().color(QPalette::Window);
    }
    return widget->palette().color(QPalette::Window);
}

QString described(const QString& what, const QColor& text, const QColor& background) {
    return QStringLiteral("%1: %2 on %3 is %4:1")
        .arg(what, text.name(), background.name())
        .arg(contrast(text, background), 0, 'f', 2);
}

void pointer_enters(QWidget* widget) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(widget, &enter);
}

}  // namespace

class TextContrastTest : public QObject {
    Q_OBJECT

  private slots:
    // Every label of the window, the counters and the progress line among them, and each
    // pointer-sensitive label also in its hover colour.
    void labels_read_against_their_background() {
        App app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const QList<QLabel*> labels = app.findChildren<QLabel*>();
        QVERIFY(labels.size() >= 9);
        QStringList weak;
        for (QLabel* label : labels) {
            const QString what = label->text().isEmpty() ? label->objectName() : label->text();
            const QColor background = background_of(label);
            QColor text = label->palette().color(QPalette::WindowText);
            if (contrast(text, background) < SMALL_TEXT_CONTRAST)
                weak << described(what, text, background);
            if (auto* link = dynamic_cast<LinkLabel*>(label)) {
                pointer_enters(link);
                text = link->text_colour();
                if (contrast(text, background) < SMALL_TEXT_CONTRAST)
                    weak << described(what + " (pointer over)", text, background);
            }
        }
        // The progress line shows its texts in the label's colour.
        QVERIFY(labels.contains(app.progress_label));
        QVERIFY2(weak.isEmpty(), qPrintable(weak.join('\n')));
    }

    // The hint a field shows while empty, the log's find field among them.
    void field_hints_read_on_their_field() {
        App app;
        app.show();
        const QList<QLineEdit*> fields = app.findChildren<QLineEdit*>();
        QVERIFY(fields.size() >= 2);
        QStringList weak;
        for (QLineEdit* field : fields) {
            const QColor hint = field->palette().color(QPalette::PlaceholderText);
            const QColor background = field->palette().color(QPalette::Base);
            if (!field->placeholderText().isEmpty() &&
                contrast(hint, background) < SMALL_TEXT_CONTRAST)
                weak << described(field->placeholderText(), hint, background);
        }
        QVERIFY(app.log->find_bar()->field()->placeholderText().size() > 0);
        QVERIFY2(weak.isEmpty(), qPrintable(weak.join('\n')));
    }

    // Each log tag's lines, and untagged ones, on the log's white.
    void log_lines_read_on_the_log() {
        App app;
        app.show();
        const QColor background = app.log->palette().color(QPalette::Base);
        QCOMPARE(background, C_WHITE);
        QStringList weak;
        for (LogTag tag : {LogTag::none, LogTag::ok, LogTag::broken, LogTag::page, LogTag::header,
                           LogTag::warn, LogTag::external, LogTag::skip}) {
            const QTextCharFormat& format = app.log->tag_format(tag);
            const QColor text = format.hasProperty(QTextFormat::ForegroundBrush)
                                    ? format.foreground().color()
                                    : app.log->palette().color(QPalette::Text);
            if (contrast(text, background) < SMALL_TEXT_CONTRAST)
                weak << described(QString::fromUtf8(tag_name(tag).data()), text, background);
        }
        QVERIFY2(weak.isEmpty(), qPrintable(weak.join('\n')));
    }

    // The darker shades keep the hue of the colours they replace.
    void text_shades_keep_their_hue_data() {
        QTest::addColumn<QColor>("shade");
        QTest::addColumn<QColor>("original");
        QTest::newRow("green") << C_GREEN_TEXT << colour_of(palette::GREEN);
        QTest::newRow("accent") << C_ACCENT << colour_of(palette::ACCENT);
        QTest::newRow("grey") << C_TEXT3 << colour_of(palette::TEXT3);
    }
    void text_shades_keep_their_hue() {
        QFETCH(QColor, shade);
        QFETCH(QColor, original);
        QVERIFY(std::abs(shade.hslHueF() - original.hslHueF()) < 0.01);
        QVERIFY(std::abs(shade.hslSaturationF() - original.hslSaturationF()) < 0.03);
        QVERIFY(shade.lightnessF() < original.lightnessF());
        for (const QColor& background : {C_WHITE, C_BG})
            QVERIFY2(contrast(shade, background) >= SMALL_TEXT_CONTRAST,
                     qPrintable(described("shade", shade, background)));
    }
};

TARVILON_QTEST(TextContrastTest);

}  // namespace tarvilon::testing

#include "text_contrast_test.moc"
