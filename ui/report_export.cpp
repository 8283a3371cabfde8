#include "report_export.h"

#include <QFileDialog>

#include "base/local_time.h"

namespace tarvilon {

namespace {

const QString DIALOG_TITLE = QStringLiteral("Сохранить отчёт");
const QString NAME_FILTER = QStringLiteral("Excel файл (*.xlsx)");
const QString DEFAULT_SUFFIX = QStringLiteral("xlsx");

}  // namespace

QString proposed_report_name(std::chrono::system_clock::time_point now) {
    return QString::fromStdString(format_local_time(now, REPORT_NAME_FORMAT));
}

std::optional<QString> ask_report_path(QWidget* parent, const QString& proposed) {
    QFileDialog dialog(parent, DIALOG_TITLE);
    // The desktop's own dialog where the platform has one (Windows, a GTK or KDE desktop);
    // elsewhere, and headless, Qt's.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(NAME_FILTER);
    dialog.setDefaultSuffix(DEFAULT_SUFFIX);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front();
}

}  // namespace tarvilon
