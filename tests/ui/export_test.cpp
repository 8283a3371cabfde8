// The export command end to end: the real window after a real run on loopback, the save dialog
// answered as a user would, the workbook read back by openpyxl rather than by its writer.

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/local_time.h"
#include "child_process.h"
#include "fixture_site.h"
#include "report_export.h"
#include "theme.h"
#include "ui_test_main.h"
#include "url_recorder.h"
#include "walk/run.h"
#include "window_probe.h"

namespace tarvilon::testing {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList fonts;    // the families of the box and of each of its labels and buttons
    QStringList buttons;  // their texts
};

// The font families `window` and every label and button in it show, each once.
QStringList font_families_in(QWidget& window) {
    QStringList seen{window.font().families().join(',')};
    for (QWidget* part : window.findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(part) || qobject_cast<QAbstractButton*>(part) ||
            qobject_cast<QLineEdit*>(part))
            seen << part->font().families().join(',');
    }
    seen.removeDuplicates();
    return seen;
}

// Plays the user through one export: answers the save dialog with `on_dialog` and closes each
// message box, noting what it said. After a while it rejects whatever modal window is open, so
// a missing answer fails the test instead of hanging it.
class ModalDriver {
  public:
    using DialogAction = std::function<void(QFileDialog&)>;

    // `box_answer` is the text of the button to click in a message box; without it the box is
    // closed as by its OK.
    explicit ModalDriver(DialogAction on_dialog = {}, QString box_answer = {})
        : _on_dialog(std::move(on_dialog)), _box_answer(std::move(box_answer)) {
        _clock.start();
        _timer.setInterval(20);
        QObject::connect(&_timer, &QTimer::timeout, [this] { poll(); });
        _timer.start();
    }

    int dialogs = 0;
    std::vector<Box> boxes;

  private:
    void poll() {
        // A box that opens inside the dialog's action (the replace question) is the action's.
        if (_busy) return;
        _busy = true;
        poll_once();
        _busy = false;
    }

    void poll_once() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) continue;
            if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
                ++dialogs;
                if (_on_dialog) _on_dialog(*dialog);
                if (dialog->isVisible()) dialog->reject();  // the action left it open
                return;
            }
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                QStringList buttons;
                QAbstractButton* answer = nullptr;
                for (QAbstractButton* button : box->buttons()) {
                    buttons << button->text();
                    if (!_box_answer.isEmpty() && button->text() == _box_answer) answer = button;
                }
                boxes.push_back({box->windowTitle(), box->text(), box->icon(),
                                 font_families_in(*box), buttons});
                if (answer) {
                    QTest::mouseClick(answer, Qt::LeftButton);
                } else {
                    box->done(QMessageBox::Ok);
                }
                return;
            }
        }
        if (_clock.elapsed() > 10000) {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
        }
    }

    DialogAction _on_dialog;
    QString _box_answer;
    bool _busy = false;
    QTimer _timer;
    QElapsedTimer _clock;
};

QAbstractButton* dialog_button(QFileDialog& dialog, QDialogButtonBox::ButtonRole role) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    if (!box) return nullptr;
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == role) return button;
    return nullptr;
}

QLineEdit* name_edit(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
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

// Types `name` over the proposed one and presses the save button.
void type_and_save(QFileDialog& dialog, const QString& name) {
    QLineEdit* edit = name_edit(dialog);
    QAbstractButton* save = dialog_button(dialog, QDialogButtonBox::AcceptRole);
    if (!edit || !save) return;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (name.contains('/')) {
        // Typing a path opens the dialog's completer, whose popup may take the click meant for
        // the save button when the folder listing arrives late (as under a sanitizer): paste it.
        edit->insert(name);
    } else {
        type_text(edit, name);
    }
    QTest::mouseClick(save, Qt::LeftButton);
}

// What the user saw in the dialog before answering it.
struct DialogSeen {
    QString title;
    QStringList filters;
    QString suffix;
    bool save_mode = false;
    bool native_allowed = false;  // the desktop's own dialog where there is one
    bool confirms_overwrite = false;
    QString proposed;
    QDateTime opened;
    QStringList fonts;
};

DialogSeen look_at(QFileDialog& dialog) {
    QLineEdit* edit = name_edit(dialog);
    return {dialog.windowTitle(),
            dialog.nameFilters(),
            dialog.defaultSuffix(),
            dialog.acceptMode() == QFileDialog::AcceptSave,
            !dialog.testOption(QFileDialog::DontUseNativeDialog),
            !dialog.testOption(QFileDialog::DontConfirmOverwrite),
            edit ? edit->text() : QString(),
            QDateTime::currentDateTime(),
            font_families_in(dialog)};
}

// The workbook as openpyxl reads it: "sheets" and the sheet names, then one line per row,
// "sheet<TAB>cell<TAB>cell...". Nothing when Debian's python3 has no openpyxl.
std::optional<QStringList> read_back(const QString& path) {
    static const char* script = R"(
import sys
try:
    import openpyxl
except ImportError:
    sys.exit(77)
wb = openpyxl.load_workbook(sys.argv[1])
print("\t".join(["sheets"] + wb.sheetnames))
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        print("\t".join([ws.title] + ["" if v is None else str(v) for v in row]))
)";
    const char* python = "/usr/bin/python3";
    if (!QFileInfo(python).isExecutable()) return std::nullopt;
    const ChildRun run = run_child({python, "-c", script, path.toStdString()});
    if (run.exit_code == 77) return std::nullopt;
    if (run.exit_code != 0) return QStringList{};
    return QString::fromStdString(run.out).split('\n', Qt::SkipEmptyParts);
}

const QString TITLE_PREFIX = QStringLiteral("Сводка\tТарвилон — Отчёт по ссылкам · ");

QStringList without_title(QStringList lines) {
    lines.removeIf([](const QString& line) { return line.startsWith(TITLE_PREFIX); });
    return lines;
}

CrawlSettings quick_settings(double delay) { return fast_settings(0.5, delay); }

}  // namespace

class ExportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FixtureSite> _fixture;
    std::unique_ptr<App> _app;

    void click_export() { QTest::mouseClick(_app->btn_export->button(), Qt::LeftButton); }

  private slots:
    // Before the first run, and during one, only the direct call gets through the disabled
    // button; it must not open the dialog.
    void not_ready_box_and_no_dialog() {
        FixtureSite fixture;
        App app(quick_settings(0.05));
        app.show();
        const auto expect_wait_box = [&] {
            ModalDriver driver;
            app._export();
            QCOMPARE(driver.dialogs, 0);
            QCOMPARE(driver.boxes.size(), std::size_t(1));
            QCOMPARE(driver.boxes[0].title, QStringLiteral("Подождите"));
            QCOMPARE(driver.boxes[0].text, QStringLiteral("Анализ ещё не завершён."));
            QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
            QCOMPARE(driver.boxes[0].fonts, QStringList{theme::ui_families().join(',')});
        };
        expect_wait_box();
        if (QTest::currentTestFailed()) return;

        app.url_entry->setText(q(fixture.url("/many")));
        app.start_run();
        QVERIFY(app.run_in_progress());
        expect_wait_box();
        app.stop_run();
        QVERIFY(QTest::qWaitFor([&] { return !app.run_in_progress(); }, 15000));
    }

    void initTestCase() {
        _fixture = std::make_unique<FixtureSite>();
        _app = std::make_unique<App>(quick_settings(0.01));
        _app->show();
        _app->url_entry->setText(q(_fixture->url("/")));
        _app->start_run();
        QVERIFY(QTest::qWaitFor([&] { return !_app->run_in_progress(); }, 15000));
        QVERIFY(_app->run().results().broken_count() > 0);
        QVERIFY(_app->btn_export->button()->isEnabled());
    }

    void cleanupTestCase() {
        _app.reset();
        _fixture.reset();
    }

    void dialog_settings_and_cancel() {
        const QDateTime before = QDateTime::currentDateTime();
        DialogSeen seen;
        QString folder;
        ModalDriver driver([&](QFileDialog& dialog) {
            seen = look_at(dialog);
            folder = dialog.directory().absolutePath();
            if (auto* cancel = dialog_button(dialog, QDialogButtonBox::RejectRole))
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        click_export();

        QCOMPARE(driver.dialogs, 1);
        QCOMPARE(seen.title, QStringLiteral("Сохранить отчёт"));
        QCOMPARE(seen.filters, QStringList{QStringLiteral("Excel файл (*.xlsx)")});
        QCOMPARE(seen.suffix, QStringLiteral("xlsx"));
        QVERIFY(seen.save_mode);
        QVERIFY(seen.native_allowed);
        QVERIFY(seen.confirms_overwrite);

        // The site's host and port, then the time.
        const QRegularExpression name(
            QStringLiteral(R"(^tarvilon_otchet_127\.0\.0\.1-%1_(\d{8}_\d{4})\.xlsx$)")
                .arg(_fixture->site.port()));
        const QRegularExpressionMatch match = name.match(seen.proposed);
        QVERIFY2(match.hasMatch(), qPrintable(seen.proposed));
        const QDateTime proposed_at =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd_HHmm"));
        QVERIFY(proposed_at.isValid());
        QDateTime first_minute = before;
        first_minute.setTime(QTime(before.time().hour(), before.time().minute()));
        QVERIFY2(first_minute <= proposed_at && proposed_at <= seen.opened,
                 qPrintable(seen.proposed));

        QCOMPARE(driver.boxes.size(), std::size_t(0));
        QVERIFY(!QFile::exists(folder + "/" + seen.proposed));
        // The window's font families, not the platform's dialog font.
        QCOMPARE(seen.fonts, QStringList{theme::ui_families().join(',')});
        QVERIFY(_app->btn_export->button()->isEnabled());
    }

    // A name typed without an extension gets ".xlsx"; the same results export again to a second
    // file with the same content apart from the title's time.
    void typed_name_is_saved_and_can_be_saved_again() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QStringList written;
        for (const QString name : {"otchet", "второй отчёт"}) {
            ModalDriver driver([&](QFileDialog& dialog) {
                dialog.setDirectory(folder.path());
                type_and_save(dialog, name);
            });
            click_export();
            const QString path = folder.path() + "/" + name + ".xlsx";
            QCOMPARE(driver.dialogs, 1);
            QCOMPARE(driver.boxes.size(), std::size_t(1));
            QCOMPARE(driver.boxes[0].title, QStringLiteral("Готово"));
            QCOMPARE(driver.boxes[0].text, "Отчёт сохранён:\n" + QDir::toNativeSeparators(path));
            QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
            QCOMPARE(driver.boxes[0].fonts, QStringList{theme::ui_families().join(',')});
            QVERIFY(QFile::exists(path));
            QVERIFY(_app->btn_export->button()->isEnabled());
            written << path;
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"otchet.xlsx", "второй отчёт.xlsx"}));

        const std::optional<QStringList> first = read_back(written[0]);
        if (!first) QSKIP("/usr/bin/python3 has no openpyxl");
        const std::optional<QStringList> second = read_back(written[1]);
        QVERIFY(second);
        QVERIFY(!first->isEmpty());
        QCOMPARE(first->front(),
                 QStringLiteral("sheets\tСводка\tВсе ссылки\tБитые ссылки\tВнешние ссылки"));
        QCOMPARE(first->filter(TITLE_PREFIX).size(), 1);
        QCOMPARE(second->filter(TITLE_PREFIX).size(), 1);
        QCOMPARE(without_title(*first), without_title(*second));

        const QString site = q(_fixture->url("/"));
        const QString broken_row =
            QStringList{
                "Битые ссылки", site, site, site + "missing", "Внутренняя", "404", "", "x", "", ""}
                .join('\t');
        QVERIFY2(first->contains(broken_row), qPrintable(first->join('\n')));
        const auto broken_lines = first->filter(QRegularExpression("^Битые ссылки\t"));
        QCOMPARE(std::size_t(broken_lines.size()), 1 + _app->run().results().broken_count());
    }

    // Odd hosts give a name that means the same on every system.
    void host_in_the_proposed_name_data() {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("host");
        const auto row = [](const char* name, const char* site, const QString& host) {
            QTest::newRow(name) << QString::fromUtf8(site) << host;
        };
        row("address and port", "http://127.0.0.1:8080", "127.0.0.1-8080");
        row("letter case, path", "https://WWW.Example.COM/Путь?q=1#x", "www.example.com");
        row("Cyrillic", "https://Пример.РФ/", "пример.рф");
        row("IDNA", "https://xn--e1afmkfd.xn--p1ai:8443/", "пример.рф-8443");
        row("not valid IDNA", "http://xn--zz.ru/", "xn--zz.ru");
        row("IPv6", "http://[::1]:8080/", "1-8080");
        row("IPv6 full", "http://[2001:db8::7]/", "2001-db8-7");
        row("hidden password", "http://user:***~1f0c9a7e@host.ru/", "host.ru");
        row("underscore and signs", "http://a_b.ex<am>p|le\\x/", "a-b.ex-am-p-le");
        row("dots at the ends", "http://.host./", "host");
        row("nothing left", "http://.../", "");
        row("no host", "", "");
        const QString long_label(150, 'a');
        QTest::newRow("long") << "http://" + long_label + ".ru/" << long_label.left(100);
    }
    void host_in_the_proposed_name() {
        QFETCH(QString, site);
        QFETCH(QString, host);
        QCOMPARE(host_for_file_name(site.toStdString()), host);
        const auto now = std::chrono::system_clock::now();
        const QString name = proposed_report_name(now, site.toStdString());
        const QString time = QString::fromStdString(format_local_time(now, "%Y%m%d_%H%M"));
        QCOMPARE(name, host.isEmpty() ? "tarvilon_otchet_" + time + ".xlsx"
                                      : "tarvilon_otchet_" + host + "_" + time + ".xlsx");
    }

    // A run without a broken or external link can be saved too, as the proof that the site is
    // clean, and its summary says so; a run that reached no page offers nothing to save.
    void clean_run_is_saved_and_says_nothing_was_broken() {
        App app(quick_settings(0.01));
        app.show();
        app.url_entry->setText(q(_fixture->url("/fine")));
        app.start_run();
        QVERIFY(QTest::qWaitFor([&] { return !app.run_in_progress(); }, 15000));
        QCOMPARE(app.run().results().broken_count() + app.run().results().external_count(),
                 std::size_t(0));
        QVERIFY(app.btn_export->button()->isEnabled());

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        ModalDriver driver([&](QFileDialog& dialog) {
            dialog.setDirectory(folder.path());
            type_and_save(dialog, QStringLiteral("clean"));
        });
        QTest::mouseClick(app.btn_export->button(), Qt::LeftButton);
        QCOMPARE(driver.boxes.size(), std::size_t(1));
        QCOMPARE(driver.boxes[0].title, QStringLiteral("Готово"));
        const std::optional<QStringList> sheets = read_back(folder.path() + "/clean.xlsx");
        if (!sheets) QSKIP("/usr/bin/python3 has no openpyxl");
        const QStringList outcome = sheets->filter(QRegularExpression("^Сводка\tИтог\t"));
        QCOMPARE(outcome.size(), 1);
        QVERIFY2(outcome[0].startsWith(
                     "Сводка\tИтог\tЗавершена: проверены все найденные страницы; битых ссылок не "
                     "найдено"),
                 qPrintable(outcome[0]));
        QCOMPARE(sheets->filter(QRegularExpression("^Все ссылки\t")).size(), 3);  // and its header

        // The start page could not be loaded: nothing was visited, nothing to save.
        RawServer refused(RawServer::Mode::reset);
        app.url_entry->setText(q(refused.url("/")));
        app.start_run();
        QVERIFY(!app.btn_export->button()->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !app.run_in_progress(); }, 15000));
        QVERIFY2(app.progress_label->text().startsWith("Сайт недоступен"),
                 qPrintable(app.progress_label->text()));
        QVERIFY(!app.btn_export->button()->isEnabled());
    }

    void report_extension_rule_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << "otchet"
                                      << "otchet.xlsx";
        QTest::newRow("dots in the name") << "Отчёт 19.12.2026"
                                          << "Отчёт 19.12.2026.xlsx";
        QTest::newRow("another extension") << "report.xls"
                                           << "report.xls.xlsx";
        QTest::newRow("already .xlsx") << "report.xlsx"
                                       << "report.xlsx";
        QTest::newRow("upper-case extension") << "report.XLSX"
                                              << "report.XLSX";
        QTest::newRow("mixed-case extension") << "report.XlSx"
                                              << "report.XlSx";
        QTest::newRow("final dot") << "report."
                                   << "report.xlsx";
        QTest::newRow("dotted folder") << "/tmp/v1.2/otchet"
                                       << "/tmp/v1.2/otchet.xlsx";
        QTest::newRow("Windows path") << "C:\\Users\\u\\Отчёт 1.2"
                                      << "C:\\Users\\u\\Отчёт 1.2.xlsx";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("a folder") << "/tmp/v1.2/"
                                  << "/tmp/v1.2/";
    }

    void report_extension_rule() {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QCOMPARE(with_report_extension(typed), saved);
    }

    // The box that tells where the report went offers to open it or its folder; OK opens
    // nothing. The desktop's opener is intercepted, so nothing opens during the test.
    void saved_box_opens_the_report_or_its_folder_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("opened");  // "report", "folder" or nothing
        QTest::newRow("report") << "Открыть отчёт"
                                << "report";
        QTest::newRow("folder") << "Открыть папку"
                                << "folder";
        QTest::newRow("OK") << QString() << QString();
    }
    void saved_box_opens_the_report_or_its_folder() {
        QFETCH(QString, answer);
        QFETCH(QString, opened);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        UrlRecorder recorder;
        ModalDriver driver(
            [&](QFileDialog& dialog) {
                dialog.setDirectory(folder.path());
                type_and_save(dialog, QStringLiteral("отчёт"));
            },
            answer);
        click_export();
        const QString path = folder.path() + "/отчёт.xlsx";
        QVERIFY(QFile::exists(path));
        QCOMPARE(driver.boxes.size(), std::size_t(1));
        QCOMPARE(driver.boxes[0].title, QStringLiteral("Готово"));
        QCOMPARE(driver.boxes[0].text, "Отчёт сохранён:\n" + QDir::toNativeSeparators(path));
        QStringList buttons = driver.boxes[0].buttons;  // in the platform's order
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"OK", "Открыть отчёт", "Открыть папку"}));
        QList<QUrl> expected;
        if (opened == u"report")
            expected << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        if (opened == u"folder") expected << QUrl::fromLocalFile(QFileInfo(path).absolutePath());
        QCOMPARE(recorder.urls, expected);
    }

    // Typed in the dialog: a name with dots gets the extension too, one of its own in another
    // letter case stays, and the question before replacing a file asks about the file that is
    // written.
    void dotted_names_are_saved_with_the_extension() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const struct {
            QString typed;
            QString saved;
        } cases[] = {{"Отчёт 19.12.2026", "Отчёт 19.12.2026.xlsx"},
                     {"report.XLSX", "report.XLSX"},
                     {"v1.2", "v1.2.xlsx"}};
        for (const auto& c : cases) {
            ModalDriver driver([&](QFileDialog& dialog) {
                dialog.setDirectory(folder.path());
                type_and_save(dialog, c.typed);
            });
            click_export();
            QCOMPARE(driver.boxes.size(), std::size_t(1));
            const QString path = folder.path() + "/" + c.saved;
            QCOMPARE(driver.boxes[0].text, "Отчёт сохранён:\n" + QDir::toNativeSeparators(path));
            QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        }
        QStringList expected;
        for (const auto& c : cases) expected << c.saved;
        expected.sort();
        QStringList written = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        written.sort();
        QCOMPARE(written, expected);

        // "v1.2" again: the dialog asks before replacing v1.2.xlsx; "no" keeps it.
        const qint64 size = QFileInfo(folder.path() + "/v1.2.xlsx").size();
        QString question;
        ModalDriver driver([&](QFileDialog& dialog) {
            dialog.setDirectory(folder.path());
            QTimer::singleShot(50, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                question = box->text();
                if (QAbstractButton* no = box->button(QMessageBox::No)) no->click();
            });
            type_and_save(dialog, QStringLiteral("v1.2"));
        });
        click_export();
        QVERIFY2(question.contains(QStringLiteral("v1.2.xlsx")), qPrintable(question));
        QCOMPARE(driver.boxes.size(), std::size_t(0));
        QCOMPARE(QFileInfo(folder.path() + "/v1.2.xlsx").size(), size);
    }

    // The dialog opens in the user's documents folder, or at home while there is none, until
    // a report is saved; then in the folder of the last report saved.
    void dialog_opens_in_documents_then_where_the_last_report_went() {
        App app(quick_settings(0.01));
        app.url_entry->setText(q(_fixture->url("/")));
        app.start_run();
        QVERIFY(QTest::qWaitFor([&] { return !app.run_in_progress(); }, 15000));
        const auto opened_in = [&](const QString& save_as = {}) {
            QString folder;
            ModalDriver driver([&](QFileDialog& dialog) {
                folder = QFileInfo(dialog.directory().absolutePath()).canonicalFilePath();
                if (!save_as.isEmpty()) type_and_save(dialog, save_as);
            });
            app._export();
            return folder;
        };
        const auto canonical = [](const QString& path) {
            return QFileInfo(path).canonicalFilePath();
        };

        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(!documents.isEmpty());
        const bool made_documents = !QFileInfo(documents).isDir();
        if (made_documents) {
            QCOMPARE(opened_in(), canonical(QDir::homePath()));
            QVERIFY(QDir().mkpath(documents));
        }
        QCOMPARE(opened_in(), canonical(documents));
        QCOMPARE(opened_in(), canonical(documents));  // a cancel changes nothing

        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        opened_in(elsewhere.path() + "/first.xlsx");
        QVERIFY(QFile::exists(elsewhere.path() + "/first.xlsx"));
        QCOMPARE(opened_in(), canonical(elsewhere.path()));
        if (made_documents) QVERIFY(QDir(documents).removeRecursively());
    }

    // Qt's own texts in the dialog and in its question before replacing a file are Russian, as
    // the program's are, whatever the locale the tests run under.
    void standard_dialogs_speak_russian() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile taken(folder.path() + "/taken.xlsx");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        QStringList labels, buttons, question_buttons;
        QString question;
        ModalDriver driver([&](QFileDialog& dialog) {
            dialog.setDirectory(folder.path());
            for (QLabel* label : dialog.findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty()) labels << label->text();
            if (auto* box = dialog.findChild<QDialogButtonBox*>())
                for (QAbstractButton* button : box->buttons()) buttons << button->text();
            // The question is modal inside the save click: answer it "no" from the event loop.
            QTimer::singleShot(50, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                question = box->text();
                for (QAbstractButton* button : box->buttons()) question_buttons << button->text();
                if (QAbstractButton* no = box->button(QMessageBox::No)) no->click();
            });
            type_and_save(dialog, QStringLiteral("taken.xlsx"));
        });
        click_export();
        QCOMPARE(driver.dialogs, 1);
        labels.sort();
        QCOMPARE(labels, (QStringList{"&Имя файла:", "Перейти к:", "Типы файлов:"}));
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"&Сохранить", "Отмена"}));
        QVERIFY2(question.contains(QStringLiteral("уже существует")), qPrintable(question));
        question_buttons.sort();
        QCOMPARE(question_buttons, (QStringList{"&Да", "&Нет"}));
        QCOMPARE(driver.boxes.size(), std::size_t(0));  // "no": the file stays, nothing written
        QCOMPARE(QFileInfo(taken).size(), 0);
    }

    // The report is the only file an export leaves: the dialog keeps no history or folder in
    // the user's settings. The tests' home folder started empty.
    void home_holds_nothing_but_the_report() {
        if (QSysInfo::kernelType() == "winnt")
            QSKIP("Windows' home is the user's profile, which no variable moves to a test folder");
        const QString home = QDir::homePath();
        QCOMPARE(home, QString::fromLocal8Bit(qgetenv("HOME")));
        ModalDriver driver([&](QFileDialog& dialog) {
            dialog.setDirectory(home);
            type_and_save(dialog, QStringLiteral("report.xlsx"));
        });
        click_export();
        QCOMPARE(driver.boxes.size(), std::size_t(1));
        QCOMPARE(driver.boxes[0].title, QStringLiteral("Готово"));
        QStringList files;
        QDirIterator all(home, QDir::Files | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
        while (all.hasNext()) files << QDir(home).relativeFilePath(all.next());
        QCOMPARE(files, QStringList{"report.xlsx"});
    }

    // The same on every platform, read as Qt reads them: the file dialog's settings (its history,
    // last folder and view) are after an export what they were before it. On Windows they are
    // the registry (HKEY_CURRENT_USER\Software\QtProject), which no variable moves to a test
    // folder, so this is the check there.
    void dialog_settings_are_as_before_the_export() {
        const auto dialog_settings = [] {
            QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
            QStringList seen;
            for (const QString& key : settings.allKeys()) {
                QString value;
                QDebug(&value) << settings.value(key);
                seen << key + " = " + value;
            }
            return seen;
        };
        const QStringList before = dialog_settings();
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        ModalDriver driver([&](QFileDialog& dialog) {
            dialog.setDirectory(folder.path());
            type_and_save(dialog, QStringLiteral("report.xlsx"));
        });
        click_export();
        QCOMPARE(driver.boxes.size(), std::size_t(1));
        QCOMPARE(driver.boxes[0].title, QStringLiteral("Готово"));
        QCOMPARE(dialog_settings(), before);
    }

    // The system's reason in Russian for the usual causes, then its own words. Permission bits
    // do not stop root, so a folder without write permission is skipped then; the other causes
    // fail for everyone.
    void failure_box_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("error");
        QTest::newRow("folder does not exist")
            << ""
            << "absent/report.xlsx" << QStringLiteral("Папка не найдена") << ENOENT;
        QTest::newRow("parent is a file")
            << "file"
            << "plain.txt/report.xlsx" << QStringLiteral("В пути есть файл вместо папки")
            << ENOTDIR;
        QTest::newRow("read-only folder")
            << "read-only"
            << "locked/report.xlsx" << QStringLiteral("Нет прав на запись") << EACCES;
        const QString long_folder = QString(200, 'd') + "/";
        QTest::newRow("path too long")
            << "" << long_folder.repeated(21) + "report.xlsx"
            << QStringLiteral("Слишком длинное имя или путь") << ENAMETOOLONG;
    }

    void failure_box() {
        QFETCH(QString, setup);
        QFETCH(QString, relative);
        QFETCH(QString, reason);
        QFETCH(int, error);
        if (QSysInfo::kernelType() == "winnt")
            QSKIP("Windows words its reasons itself; report_tests cover its failed writes");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString parent = folder.path() + "/" + relative.section('/', 0, 0);
        if (setup == "file") {
            QFile plain(parent);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        } else if (setup == "read-only") {
            QVERIFY(QDir().mkdir(parent));
            QVERIFY(QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup |
                                                      QFile::ReadOther | QFile::ExeOther));
            QFile probe(parent + "/probe");
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QFile::setPermissions(parent,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("root writes into read-only folders");
            }
        }
        const QString path = folder.path() + "/" + relative;

        ModalDriver driver([&](QFileDialog& dialog) { type_and_save(dialog, path); });
        click_export();
        if (setup == "read-only")
            QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther);

        QCOMPARE(driver.dialogs, 1);
        QCOMPARE(driver.boxes.size(), std::size_t(1));
        QCOMPARE(driver.boxes[0].title, QStringLiteral("Ошибка"));
        QCOMPARE(driver.boxes[0].text, "Не удалось сохранить:\n" + path + ": " + reason + " (" +
                                           QString::fromLocal8Bit(std::strerror(error)) + ")");
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].fonts, QStringList{theme::ui_families().join(',')});
        QVERIFY(!QFile::exists(path));
        if (setup == "read-only") {
            const auto left = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
            QVERIFY(QDir(parent).entryList(left).isEmpty());
        }
        QVERIFY(_app->btn_export->button()->isEnabled());
    }
};

TARVILON_QTEST(ExportTest);

}  // namespace tarvilon::testing

#include "export_test.moc"
