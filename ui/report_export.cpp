#include "report_export.h"

#include <QFileDialog>
#include <ctime>

namespace tarvilon {

namespace {

const QString DIALOG_TITLE = QStringLiteral("Сохранить отчёт");
const QString NAME_FILTER = QStringLiteral("Excel файл (*.xlsx)");
const QString DEFAULT_SUFFIX = QStringLiteral("xlsx");

}  // namespace

QString proposed_report_name(std::chrono::system_clock::time_point now) {
    const std::time_t time = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&time, &local);
    char name[64];
    const std::size_t length = std::strftime(name, sizeof name, REPORT_NAME_FORMAT, &local);
    return QString::fromUtf8(name, qsizetype(length));
}

std::optional<QString> ask_report_path(QWidget* parent, const QString& proposed) {
    QFileDialog dialog(parent, DIALOG_TITLE);
    // Qt's own dialog looks the same on every desktop, and tests can drive it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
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
