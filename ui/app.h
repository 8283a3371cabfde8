#pragma once

#include <QImage>
#include <QMainWindow>
#include <array>
#include <memory>
#include <string>
#include <thread>

#include "http/crawl_settings.h"
#include "report_export.h"
#include "results/crawl_events.h"
#include "results/run_texts.h"

class QLabel;
class QLayout;

namespace tarvilon {

class ActivityLog;
class AddressField;
class ButtonHandle;
class LogoView;
class ProgressLine;
class Run;
class UiTaskQueue;
class UrlEntry;
class WindowSelection;
struct WorkerRun;

inline constexpr const char* WINDOW_TITLE = "Тарвилон — Проверка ссылок";
inline constexpr int WINDOW_WIDTH = 820;
inline constexpr int WINDOW_HEIGHT = 560;
inline constexpr int WINDOW_MIN_WIDTH = 680;
inline constexpr int WINDOW_MIN_HEIGHT = 460;
inline constexpr int HEADER_HEIGHT = 52;
inline constexpr int ICON_SIZE = 32;
inline constexpr int LOGO_SIZE = 26;
// The sizes the window icon comes in; ICON_SIZE is _icon itself.
inline constexpr std::array<int, 6> ICON_SIDES = {16, 24, 32, 48, 64, 128};
// Space between the window's sides and the contents of every band.
inline constexpr int BAND_MARGIN = 18;

// The main window, and the object that drives a run: start, stop, the worker, the end of the
// run and the activity log. The worker reaches the window only through posted tasks; its run
// state lives in objects it shares, so closing the window in mid-run leaves it nothing to
// touch.
class App : public QMainWindow {
  public:
    // `settings` are the crawl's limits; tests shorten them.
    explicit App(CrawlSettings settings = {});
    ~App() override;

    void start_run();
    void stop_run();
    void _on_done();
    // Asks for a path and writes the report there; a message box tells the outcome.
    void _export();
    // Writes the report of the last run to `output_path`; throws std::runtime_error with the
    // message for the user when it cannot.
    void _save_excel(const std::string& output_path);
    void _log(const std::string& text, LogTag tag = LogTag::none);
    void _log_clear();
    // The progress line during a run; after a stop request it keeps saying "Остановка…".
    void _show_progress(const CrawlProgress& progress);

    // The worker's body.
    static void run_worker(std::shared_ptr<WorkerRun> run, CompletedAddress start);

    // True from a start that launched a worker until that run's _on_done.
    bool run_in_progress() const { return _in_progress; }

    // The latest run, read-only; before the first start, one that never ran.
    const Run& run() const;
    // For a check that nothing holds a run after the window and its worker are gone.
    std::weak_ptr<const Run> run_watch() const;
    std::thread::id worker_id;  // the latest worker; none before the first run

    QImage _icon;  // null when the logo could not be loaded
    QImage _logo;
    QImage _logo_source;  // as decoded; the header draws it at the screen's pixel ratio

    // Driven controls. The address field's text is the address; the progress label's text is
    // the run's phase.
    AddressField* address_field = nullptr;
    UrlEntry* url_entry = nullptr;
    ButtonHandle* btn_start = nullptr;
    ButtonHandle* btn_stop = nullptr;
    ButtonHandle* btn_export = nullptr;
    QLabel* stat_pages = nullptr;
    QLabel* stat_broken = nullptr;
    QLabel* stat_external = nullptr;
    QLabel* progress_label = nullptr;
    ActivityLog* log = nullptr;

    // The bands and the publisher's labels.
    QWidget* header = nullptr;
    LogoView* logo_view = nullptr;  // none without a logo
    QWidget* input_panel = nullptr;
    QWidget* btn_panel = nullptr;
    QWidget* stats_bar = nullptr;
    QWidget* log_outer = nullptr;
    QWidget* log_inner = nullptr;
    QWidget* footer = nullptr;
    QLabel* site_h_lbl = nullptr;
    QLabel* mail_lbl = nullptr;
    QLabel* site_lbl = nullptr;

  private:
    void _load_logo();
    // The window's bands from top to bottom, each built by its own builder.
    void _build_ui();
    QWidget* _build_header(QWidget* central);
    QWidget* _build_title(QWidget* parent);
    QWidget* _build_publisher_addresses(QWidget* parent);
    QWidget* _build_address_row(QWidget* central);
    QWidget* _build_button_bar(QWidget* central);
    QWidget* _build_counters(QWidget* central);
    QLayout* _build_progress_line(QWidget* central);
    QLayout* _build_log_frame(QWidget* central);
    QWidget* _build_footer(QWidget* central);
    QLabel* _stat(QWidget* parent, const QString& text, const QColor& color);
    void _show_counter(Counter counter);

    CrawlSettings _settings;
    bool _in_progress = false;
    bool _field_had_focus = false;  // the address field had the focus when the run started
    WindowSelection* _selection = nullptr;
    ProgressLine* _progress_line = nullptr;  // what progress_label says during a run
    std::shared_ptr<UiTaskQueue> _tasks;
    // The latest run, shared with its worker, which keeps it alive while the window closes.
    std::shared_ptr<WorkerRun> _latest_run;
    ExportFolder _export_folder;
};

}  // namespace tarvilon
