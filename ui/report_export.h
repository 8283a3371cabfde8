#pragma once

#include <QString>
#include <chrono>
#include <optional>
#include <string>

class QWidget;

// The export command's questions to the user: the proposed file name, the folder and the save
// dialog.
namespace tarvilon {

inline constexpr const char* REPORT_NAME_PREFIX = "tarvilon_otchet_";
inline constexpr const char* REPORT_NAME_TIME = "%Y%m%d_%H%M";
inline constexpr int REPORT_NAME_HOST_MAX = 100;  // characters

// The host of `site` (an address as the log's "Сайт:" line shows it) as a part of a file name:
// without user information, in lower case, an IDNA (ACE) name in its own letters, port after a
// "-"; letters, digits, "." and "-" stay and every other run of characters becomes one "-"
// (so that the name means the same on every system and "_" still parts the name's pieces), no
// "-" or "." at either end, at most REPORT_NAME_HOST_MAX characters. Empty when nothing is left.
QString host_for_file_name(const std::string& site);

// The file name the save dialog proposes: "tarvilon_otchet_", the host of `site` and "_" (when
// it has one), the local time at `now` to the minute, ".xlsx":
// tarvilon_otchet_example.ru_20240305_1407.xlsx.
QString proposed_report_name(std::chrono::system_clock::time_point now, const std::string& site);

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

inline constexpr const char* REPORT_SAVED_TITLE = "Готово";
inline constexpr const char* OPEN_REPORT = "Открыть отчёт";
inline constexpr const char* OPEN_FOLDER = "Открыть папку";

// Tells the user that the report is saved at `path` (as the platform writes paths) and waits
// until the box is closed: "Открыть отчёт" opens the report in the desktop's program for it,
// "Открыть папку" its folder in the file manager, OK only closes the box. What opening does is
// the desktop's affair and is not reported, as with the publisher's addresses.
void show_report_saved(QWidget* parent, const QString& path);

// Asks where to save the report, proposing `proposed` in `folder`. The question before
// replacing a file is the dialog's own. Returns the path with the report's extension, or
// nothing when the user cancels.
std::optional<QString> ask_report_path(QWidget* parent, const QString& proposed,
                                       const QString& folder);

}  // namespace tarvilon
