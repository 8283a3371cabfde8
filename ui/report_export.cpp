#include "report_export.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include "base/local_time.h"
#include "results/run_texts.h"
#include "toolkit_settings.h"
#include "url/url_rules.h"

namespace tarvilon {

namespace {

const QString DIALOG_TITLE = QStringLiteral("Сохранить отчёт");
const QString NAME_FILTER = QStringLiteral("Excel файл (*.xlsx)");
const QString DEFAULT_SUFFIX = QStringLiteral("xlsx");
const QString EXTENSION = QStringLiteral(".xlsx");
const QString REPLACE_QUESTION = QStringLiteral("Файл «%1» уже существует.\nЗаменить его?");

// Qt adds the default suffix only to a name without any dot, so the rule is applied to the
// typed name before the dialog checks it: its question before replacing a file then asks about
// the file that will be written.
class ReportFileDialog : public QFileDialog {
  public:
    ReportFileDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title) {}

    void accept() override {
        // The name field of Qt's own dialog; the desktop's dialogs are answered after they close.
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QString typed = name->text();
            if (!typed.isEmpty() && !QFileInfo(directory(), typed).isDir())
                name->setText(with_report_extension(typed));
        }
        QFileDialog::accept();
    }
};

// A desktop's own dialog asked about the name as typed; the file with the extension added may
// be another one that exists.
bool may_replace(QWidget* parent, const QString& path) {
    return QMessageBox::question(parent, DIALOG_TITLE,
                                 REPLACE_QUESTION.arg(QDir::toNativeSeparators(path))) ==
           QMessageBox::Yes;
}

// Letters, digits, marks, "." and "-" of `text`, every run of other characters one "-", and
// neither "-" nor "." at either end.
QString safe_in_file_name(const QString& text) {
    QString safe;
    bool in_run = false;  // of characters that are replaced
    for (const char32_t code : text.toUcs4()) {
        if (QChar::isLetterOrNumber(code) || QChar::isMark(code) || code == U'.' || code == U'-') {
            safe += QString::fromUcs4(&code, 1);
            in_run = false;
        } else if (!in_run) {
            safe += '-';
            in_run = true;
        }
    }
    while (!safe.isEmpty() && (safe.front() == '-' || safe.front() == '.')) safe.remove(0, 1);
    while (!safe.isEmpty() && (safe.back() == '-' || safe.back() == '.')) safe.chop(1);
    return safe;
}

}  // namespace

QString host_for_file_name(const std::string& site) {
    const std::optional<std::string> written = host_part(site);
    if (!written) return {};
    QString host = QString::fromStdString(*written);
    host = host.mid(host.lastIndexOf('@') + 1).toLower();
    // The port after the host (an IPv6 literal's colons are inside its brackets).
    QString port;
    const qsizetype colon = host.lastIndexOf(':');
    if (colon >= 0 && colon > host.lastIndexOf(']')) {
        port = host.mid(colon + 1);
        host.truncate(colon);
    }
    // Each label in its own letters: "xn--e1afmkfd" is "пример".
    QStringList labels = host.split('.');
    for (QString& label : labels) {
        if (!label.startsWith(QStringLiteral("xn--"))) continue;
        const QString own = QUrl::fromAce(label.toLatin1(), QUrl::IgnoreIDNWhitelist);
        if (!own.isEmpty()) label = own;
    }
    host = labels.join('.');
    QString safe = safe_in_file_name(host);
    if (const QString safe_port = safe_in_file_name(port); !safe.isEmpty() && !safe_port.isEmpty())
        safe += '-' + safe_port;
    if (safe.size() > REPORT_NAME_HOST_MAX) {
        qsizetype cut = REPORT_NAME_HOST_MAX;
        if (safe[cut].isLowSurrogate()) --cut;
        safe = safe_in_file_name(safe.left(cut));
    }
    return safe;
}

QString proposed_report_name(std::chrono::system_clock::time_point now, const std::string& site) {
    const QString host = host_for_file_name(site);
    return QString::fromUtf8(REPORT_NAME_PREFIX) + (host.isEmpty() ? QString() : host + '_') +
           QString::fromStdString(format_local_time(now, REPORT_NAME_TIME)) + EXTENSION;
}

QString with_report_extension(const QString& path) {
    if (path.isEmpty() || path.endsWith('/') || path.endsWith('\\')) return path;
    if (path.endsWith(EXTENSION, Qt::CaseInsensitive)) return path;
    return path.endsWith('.') ? path + DEFAULT_SUFFIX : path + EXTENSION;
}

QString ExportFolder::proposed() const {
    if (!_last.isEmpty()) return _last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void ExportFolder::saved_to(const QString& path) {
    _last = QFileInfo(QDir::fromNativeSeparators(path)).absolutePath();
}

void show_report_saved(QWidget* parent, const QString& path) {
    QMessageBox box(
        QMessageBox::Information, QString::fromUtf8(REPORT_SAVED_TITLE),
        QString::fromUtf8(TEXT_REPORT_SAVED.data(), qsizetype(TEXT_REPORT_SAVED.size())) + "\n" +
            path,
        QMessageBox::NoButton, parent);
    QPushButton* open_report =
        box.addButton(QString::fromUtf8(OPEN_REPORT), QMessageBox::ActionRole);
    QPushButton* open_folder =
        box.addButton(QString::fromUtf8(OPEN_FOLDER), QMessageBox::ActionRole);
    box.setDefaultButton(box.addButton(QMessageBox::Ok));
    box.exec();
    const QFileInfo file(QDir::fromNativeSeparators(path));
    if (box.clickedButton() == open_report) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    } else if (box.clickedButton() == open_folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
    }
}

std::optional<QString> ask_report_path(QWidget* parent, const QString& proposed,
                                       const QString& folder) {
    // Made first, gone last: the settings the dialog reads when made and writes when destroyed.
    const ToolkitSettingsKept settings_kept;
    ReportFileDialog dialog(parent, DIALOG_TITLE);
    // The desktop's own dialog where the platform has one (Windows, a GTK or KDE desktop);
    // elsewhere, and headless, Qt's.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(NAME_FILTER);
    dialog.setDefaultSuffix(DEFAULT_SUFFIX);
    dialog.setDirectory(folder);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    const QString path = with_report_extension(files.front());
    if (path != files.front() && QFileInfo::exists(path) && !may_replace(parent, path))
        return std::nullopt;
    return path;
}

}  // namespace tarvilon
