#pragma once

#include <QString>
#include <chrono>
#include <optional>

class QWidget;

// The export command's questions to the user: the proposed file name and the save dialog.
namespace tarvilon {

inline constexpr const char* REPORT_NAME_FORMAT = "tarvilon_otchet_%Y%m%d_%H%M.xlsx";

// The file name the save dialog proposes: the local time at `now`, to the minute.
QString proposed_report_name(std::chrono::system_clock::time_point now);

// Asks where to save the report, proposing `proposed`. The folder and the question before
// replacing a file are the dialog's own. Returns the path as the dialog gives it, or nothing
// when the user cancels.
std::optional<QString> ask_report_path(QWidget* parent, const QString& proposed);

}  // namespace tarvilon
