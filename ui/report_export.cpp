#include "report_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>

#include "base/local_time.h"
#include "toolkit_settings.h"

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

}  // namespace

QString proposed_report_name(std::chrono::system_clock::time_point now) {
    return QString::fromStdString(format_local_time(now, REPORT_NAME_FORMAT));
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
