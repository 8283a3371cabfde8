#pragma once

#include <QString>
#include <chrono>
#include <optional>

class QWidget;

// The export command's questions to the user: the proposed file name, the folder and the save
// dialog.
namespace tarvilon {

inline constexpr const char* REPORT_NAME_FORMAT = "tarvilon_otchet_%Y%m%d_%H%M.xlsx";

// The file name the save dialog proposes: the local time at `now`, to the minute.
QString proposed_report_name(std::chrono::system_clock::time_point now);

// The report's name as saved: one that does not end in ".xlsx" (in any letter case) gets it,
// also when it holds other dots ("Отчёт 19.12.2026"); a final dot is the extension's own. An
// empty name, or a path ending in a separator, stays as it is.
QString with_report_extension(const QString& path);

// The folder the save dialog opens in: the user's documents folder (home where there is none)
// until a report has been saved, then the folder of the last one saved. It lives as long as
// the window: nothing is kept between sessions.
class ExportFolder {
  public:
    QString proposed() const;
    void saved_to(const QString& path);

  private:
    QString _last;
};

// Asks where to save the report, proposing `proposed` in `folder`. The question before
// replacing a file is the dialog's own. Returns the path with the report's extension, or
// nothing when the user cancels.
std::optional<QString> ask_report_path(QWidget* parent, const QString& proposed,
                                       const QString& folder);

}  // namespace tarvilon
