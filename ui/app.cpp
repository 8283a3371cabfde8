#include "app.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QUrl>
#include <chrono>
#include <stdexcept>

#include "activity_log.h"
#include "address_field.h"
#include "lanczos.h"
#include "link_label.h"
#include "logo.h"
#include "logo_view.h"
#include "process_end.h"
#include "progress_line.h"
#include "publisher.h"
#include "report_export.h"
#include "report_workbook.h"
#include "results/run_texts.h"
#include "standard_texts.h"
#include "styled_buttons.h"
#include "theme.h"
#include "toolkit_settings.h"
#include "ui_task_queue.h"
#include "walk/run.h"
#include "window_events.h"
#include "window_geometry.h"
#include "window_selection.h"

namespace tarvilon {

using namespace theme;

// Everything one run's worker uses, kept alive by the worker itself: the window may be gone
// before the worker is.
struct WorkerRun {
    WorkerRun(std::shared_ptr<UiTaskQueue> tasks, WindowHandlers handlers, CrawlSettings settings)
        : events(std::move(tasks), std::move(handlers)), run(events, settings) {}

    WindowEvents events;
    Run run;
};

namespace {

const QString PRODUCT_NAME = QStringLiteral("Тарвилон");
const QString SUBTITLE = QStringLiteral("· Проверка ссылок");
const QString URL_CAPTION = QStringLiteral("Адрес сайта:");
const QString BTN_START_TEXT = QStringLiteral("▶  Анализировать");
const QString BTN_STOP_TEXT = QStringLiteral("⏹  Остановить");
const QString BTN_EXPORT_TEXT = QStringLiteral("📥  Выгрузить в Excel");

const QString NO_URL_TITLE = QStringLiteral("Нет URL");

const QString EXPORT_WAIT_TITLE = QStringLiteral("Подождите");
const QString EXPORT_NOT_READY = QStringLiteral("Анализ ещё не завершён.");
const QString EXPORT_FAILED_TITLE = QStringLiteral("Ошибка");

const QString PROGRESS_STARTED = QStringLiteral("Анализ запущен…");
const QString PROGRESS_STOPPING = QStringLiteral("Остановка…");

QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void fill(QWidget* widget, const QColor& background) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, background);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

QWidget* band(QWidget* parent, const QColor& background) {
    auto* widget = new QWidget(parent);
    fill(widget, background);
    return widget;
}

QWidget* separator(QWidget* parent) {
    QWidget* line = band(parent, C_BORDER);
    line->setFixedHeight(1);
    return line;
}

QLabel* plain_label(QWidget* parent, const QString& text, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    set_text_colour(label, colour);
    return label;
}

QHBoxLayout* row(QWidget* owner, int left, int top, int right, int bottom) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    return layout;
}

QString zero_label(Counter counter) { return QString::fromStdString(counter_label(counter, 0)); }

void open_address(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

}  // namespace

App::App(CrawlSettings settings) : QMainWindow(nullptr), _settings(settings) {
    use_russian_standard_texts();
    use_ui_families_everywhere();
    keep_toolkit_settings_in_memory();
    setWindowTitle(QString::fromUtf8(WINDOW_TITLE));
    // A screen too small (or too magnified) for the usual size gets a window that fits on it.
    const QSize available = screen() ? screen()->availableGeometry().size() : QSize();
    const auto fitted = [&](QSize wanted) {
        return available.isValid() ? fit_on_screen(wanted, available) : wanted;
    };
    resize(fitted({WINDOW_WIDTH, WINDOW_HEIGHT}));
    setMinimumSize(fitted({WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT}));
    fill(this, C_BG);
    _tasks = UiTaskQueue::create(this);
    // Empty results, no stop asked for, nothing to export, no worker.
    _latest_run = std::make_shared<WorkerRun>(_tasks, WindowHandlers{}, _settings);
    _load_logo();
    _build_ui();
    // The window itself holds the keyboard focus at first, so the address box opens with its
    // grey rim; Qt would otherwise hand the focus to the field when the window is shown. It
    // takes the focus on a click, but Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    setFocus();
    // Esc asks what the stop button asks, wherever the focus is; the button is disabled outside
    // a run (and while stopping), so there Esc does nothing.
    auto* stop_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stop_key, &QShortcut::activated, this, [this] { btn_stop->button()->click(); });
}

App::~App() {
    // Nothing the worker posts from now on may run, and its transfer is not waited for.
    _tasks->close();
    _latest_run->run.abort();
}

const Run& App::run() const { return _latest_run->run; }

std::weak_ptr<const Run> App::run_watch() const {
    return std::shared_ptr<const Run>(_latest_run, &_latest_run->run);
}

void App::_load_logo() {
    try {
        const QImage decoded = decode_png_base64(LOGO_B64);
        if (decoded.isNull()) return;
        const QImage icon = lanczos_resize(decoded, QSize(ICON_SIZE, ICON_SIZE));
        if (icon.isNull()) return;
        _icon = icon;
        // The desktop picks the size it draws, at its own pixel ratio.
        QIcon window_icon;
        for (const int side : ICON_SIDES) {
            window_icon.addPixmap(QPixmap::fromImage(
                side == ICON_SIZE ? _icon : lanczos_resize(decoded, QSize(side, side))));
        }
        setWindowIcon(window_icon);
        QApplication::setWindowIcon(window_icon);
        _logo_source = decoded;
        _logo = lanczos_resize(decoded, QSize(LOGO_SIZE, LOGO_SIZE));
    } catch (...) {
        _logo = QImage();
    }
}

void App::_build_ui() {
    auto* central = band(this, C_BG);
    setCentralWidget(central);
    auto* bands = new QVBoxLayout(central);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    bands->addWidget(_build_header(central));
    bands->addWidget(separator(central));
    bands->addWidget(_build_address_row(central));
    bands->addWidget(separator(central));
    bands->addWidget(_build_button_bar(central));
    bands->addWidget(_build_counters(central));
    bands->addLayout(_build_progress_line(central));
    bands->addLayout(_build_log_frame(central), 1);  // the only band that takes height
    bands->addSpacing(6);
    bands->addWidget(separator(central));
    bands->addWidget(_build_footer(central));
}

// Exactly 52 high whatever its content asks for: the title on the left, the publisher's
// addresses on the right.
QWidget* App::_build_header(QWidget* central) {
    header = band(central, C_WHITE);
    header->setFixedHeight(HEADER_HEIGHT);
    auto* header_row = row(header, 0, 0, 0, 0);
    header_row->addWidget(_build_title(header));
    header_row->addStretch(1);
    header_row->addWidget(_build_publisher_addresses(header));
    return header;
}

// The logo, the product's name and the subtitle.
QWidget* App::_build_title(QWidget* parent) {
    auto* title = new QWidget(parent);
    auto* title_row = row(title, BAND_MARGIN, 0, BAND_MARGIN, 0);
    if (!_logo.isNull()) {
        logo_view = new LogoView(_logo_source, QSize(LOGO_SIZE, LOGO_SIZE), title);
        title_row->addWidget(logo_view, 0, Qt::AlignVCenter);
    }
    title_row->addSpacing(8);
    title_row->addWidget(plain_label(title, PRODUCT_NAME, ui_font(14, Weight::bold), C_BLUE), 0,
                         Qt::AlignVCenter);
    title_row->addSpacing(6);
    title_row->addWidget(plain_label(title, SUBTITLE, ui_font(10), C_TEXT3), 0, Qt::AlignVCenter);
    return title;
}

// The publisher's site above its mail address, both right-aligned.
QWidget* App::_build_publisher_addresses(QWidget* parent) {
    auto* addresses = new QWidget(parent);
    auto* column = new QVBoxLayout(addresses);
    column->setContentsMargins(BAND_MARGIN, 10, BAND_MARGIN, 0);
    column->setSpacing(0);
    const QString home = text_of(PUBLISHER_HOME_URL);
    const QString mail = text_of(PUBLISHER_EMAIL);
    site_h_lbl = new LinkLabel(
        text_of(PUBLISHER_SITE), C_BLUE, C_ACCENT, [home] { open_address(home); }, addresses);
    site_h_lbl->setFont(ui_font(10, Weight::bold));
    mail_lbl = new LinkLabel(
        mail, C_TEXT3, C_ACCENT, [mail] { open_address(QStringLiteral("mailto:") + mail); },
        addresses);
    mail_lbl->setFont(ui_font(9));
    column->addWidget(site_h_lbl, 0, Qt::AlignRight);
    column->addSpacing(1);
    column->addWidget(mail_lbl, 0, Qt::AlignRight);
    column->addStretch(1);
    return addresses;
}

// The caption and the address box, which takes all spare width.
QWidget* App::_build_address_row(QWidget* central) {
    input_panel = band(central, C_WHITE);
    auto* inp_row = row(input_panel, BAND_MARGIN, 12, BAND_MARGIN, 12);
    inp_row->addWidget(plain_label(input_panel, URL_CAPTION, FONT_BOLD(), C_TEXT), 0,
                       Qt::AlignVCenter);
    inp_row->addSpacing(10);
    _selection = new WindowSelection(this);
    address_field = new AddressField(*_selection, input_panel);
    url_entry = address_field->url_entry();
    inp_row->addWidget(address_field, 1);
    inp_row->addSpacing(12);
    connect(url_entry, &UrlEntry::start_requested, this, [this] { start_run(); });
    return input_panel;
}

// Start, stop and export, from the left; only start is enabled at first.
QWidget* App::_build_button_bar(QWidget* central) {
    btn_panel = band(central, C_BG);
    auto* buttons = row(btn_panel, BAND_MARGIN, 10, BAND_MARGIN, 10);
    btn_start = make_primary_button(btn_panel, BTN_START_TEXT, [this] { start_run(); });
    buttons->addWidget(btn_start->widget(), 0, Qt::AlignVCenter);
    buttons->addSpacing(8);
    btn_stop = make_ghost_button(
        btn_panel, BTN_STOP_TEXT, [this] { stop_run(); }, C_RED);
    buttons->addWidget(btn_stop->widget(), 0, Qt::AlignVCenter);
    btn_stop->config(ButtonState::disabled);
    buttons->addSpacing(8);
    btn_export = make_ghost_button(
        btn_panel, BTN_EXPORT_TEXT, [this] { _export(); }, C_GREEN);
    buttons->addWidget(btn_export->widget(), 0, Qt::AlignVCenter);
    btn_export->config(ButtonState::disabled);
    buttons->addStretch(1);
    return btn_panel;
}

// Pages, broken links and external links, at zero.
QWidget* App::_build_counters(QWidget* central) {
    stats_bar = band(central, C_BG);
    auto* stats_row = row(stats_bar, BAND_MARGIN, 2, BAND_MARGIN, 4);
    stat_pages = _stat(stats_bar, zero_label(Counter::pages), C_TEXT2);
    stat_broken = _stat(stats_bar, zero_label(Counter::broken), C_RED);
    stat_external = _stat(stats_bar, zero_label(Counter::external), C_ACCENT);
    stats_row->addStretch(1);
    return stats_bar;
}

// The run's phase: one line of text high, also while empty.
QLayout* App::_build_progress_line(QWidget* central) {
    auto* progress_row = new QHBoxLayout;
    progress_row->setContentsMargins(20, 0, 20, 0);
    progress_label = plain_label(central, QString(), ui_font(9), C_TEXT3);
    progress_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    progress_label->setFixedHeight(progress_label->fontMetrics().height());
    _progress_line = new ProgressLine(progress_label);
    progress_row->addWidget(progress_label);
    return progress_row;
}

// The activity log in a 1-pixel rim, which turns blue while the log has the focus.
QLayout* App::_build_log_frame(QWidget* central) {
    auto* log_row = new QHBoxLayout;
    log_row->setContentsMargins(BAND_MARGIN, 6, BAND_MARGIN, 0);
    log_outer = band(central, C_BORDER);
    auto* rim = row(log_outer, 1, 1, 1, 1);
    log_inner = band(log_outer, C_WHITE);
    auto* inner = row(log_inner, 0, 0, 0, 0);
    log = new ActivityLog(log_inner);
    inner->addWidget(log);
    rim->addWidget(log_inner);
    log_row->addWidget(log_outer);
    log->set_focus_rim(log_outer);
    _selection->watch(log);  // the address field watches itself
    return log_row;
}

// The publisher's credit and site, filled from the right.
QWidget* App::_build_footer(QWidget* central) {
    footer = band(central, C_BG);
    auto* footer_row = row(footer, 0, 6, BAND_MARGIN, 6);
    footer_row->addStretch(1);
    footer_row->addSpacing(8);
    footer_row->addWidget(plain_label(footer, text_of(PUBLISHER_CREDIT), ui_font(9), C_TEXT3), 0,
                          Qt::AlignVCenter);
    footer_row->addSpacing(8);
    const QString home = text_of(PUBLISHER_HOME_URL);
    site_lbl = new LinkLabel(
        text_of(PUBLISHER_SITE), C_TEXT3, C_BLUE, [home] { open_address(home); }, footer);
    site_lbl->setFont(ui_font(9));
    footer_row->addWidget(site_lbl, 0, Qt::AlignVCenter);
    return footer;
}

QLabel* App::_stat(QWidget* parent, const QString& text, const QColor& color) {
    QLabel* label = plain_label(parent, text, ui_font(9, Weight::bold), color);
    label->setContentsMargins(14, 0, 14, 0);
    fill(label, C_BG);
    if (auto* layout = qobject_cast<QBoxLayout*>(parent->layout())) layout->addWidget(label);
    return label;
}

void App::start_run() {
    if (_in_progress) return;
    const AddressCompletion completion = complete_address(url_entry->text().toStdString());
    if (!completion.address) {
        QMessageBox::warning(this, NO_URL_TITLE, text_of(completion.refusal));
        return;
    }
    const CompletedAddress& address = *completion.address;
    if (address.prefixed) url_entry->setText(QString::fromStdString(address.address));

    _log_clear();
    stat_pages->setText(zero_label(Counter::pages));
    stat_broken->setText(zero_label(Counter::broken));
    stat_external->setText(zero_label(Counter::external));
    progress_label->setText(PROGRESS_STARTED);
    _progress_line->run_started();
    btn_start->config(ButtonState::disabled);
    btn_stop->config(ButtonState::enabled);
    btn_export->config(ButtonState::disabled);
    // Disabling the focused field would pass the focus on to the stop button, where Space
    // would stop the run; the window holds it instead, and gives it back at the end.
    _field_had_focus = focusWidget() == url_entry;
    if (_field_had_focus) setFocus(Qt::OtherFocusReason);
    url_entry->setEnabled(false);

    WindowHandlers handlers{
        [this](const std::string& text, LogTag tag) { _log(text, tag); },
        [this](Counter counter) { _show_counter(counter); },
        [this](const CrawlProgress& progress) { _show_progress(progress); },
        [this] { _on_done(); },
    };
    _latest_run = std::make_shared<WorkerRun>(_tasks, std::move(handlers), _settings);
    _in_progress = true;
    worker_started();
    std::thread worker([run = _latest_run, start = address]() mutable {
        run_worker(std::move(run), std::move(start));
        worker_finished();
    });
    worker_id = worker.get_id();
    worker.detach();
}

void App::stop_run() {
    _latest_run->run.request_stop();
    _progress_line->stop();
    progress_label->setText(PROGRESS_STOPPING);
    btn_stop->config(ButtonState::disabled);
}

void App::run_worker(std::shared_ptr<WorkerRun> run, CompletedAddress start) {
    run->run.perform(start);
    run->events.run_done();
}

void App::_on_done() {
    _in_progress = false;
    btn_start->config(ButtonState::enabled);
    btn_stop->config(ButtonState::disabled);
    url_entry->setEnabled(true);
    // The field gets back the focus it had, unless the user has put it elsewhere meanwhile.
    if (_field_had_focus && focusWidget() == this) url_entry->setFocus(Qt::OtherFocusReason);
    _field_had_focus = false;

    // After a fall-back to http the field shows the address the run used, so that Return
    // checks the same site again.
    if (const std::optional<std::string> used = run().facts().http_fallback_used)
        url_entry->setText(QString::fromStdString(*used));
    _progress_line->stop();
    const RunEnd end = run_end(run().results(), ExportHint::shown);
    if (run().finished() && end.exportable) btn_export->config(ButtonState::enabled);
    progress_label->setText(QString::fromStdString(end.summary));
    for (const ClosingLine& line : end.closing_lines) _log(line.text, line.tag);
    // How the run ended is shown, also to a user who had scrolled away during it.
    log->show_end();
}

void App::_export() {
    if (!run().finished()) {
        QMessageBox::information(this, EXPORT_WAIT_TITLE, EXPORT_NOT_READY);
        return;
    }
    const std::optional<QString> path = ask_report_path(
        this, proposed_report_name(std::chrono::system_clock::now(), run().facts().site),
        _export_folder.proposed());
    if (!path) return;
    // As the platform writes paths (backslashes on Windows), in the messages too.
    const QString native_path = QDir::toNativeSeparators(*path);
    try {
        _save_excel(native_path.toStdString());  // UTF-8, as every path inside
    } catch (const std::exception& failure) {
        QMessageBox::critical(
            this, EXPORT_FAILED_TITLE,
            text_of(TEXT_REPORT_NOT_SAVED) + "\n" + QString::fromUtf8(failure.what()));
        return;
    }
    _export_folder.saved_to(*path);
    show_report_saved(this, native_path);
}

void App::_save_excel(const std::string& output_path) {
    // Once the run has finished no worker waits for the lists' lock, which the whole write holds.
    if (const std::optional<std::string> failure = write_report(output_path, run().results()))
        throw std::runtime_error(*failure);
}

void App::_log(const std::string& text, LogTag tag) {
    log->append_line(QString::fromStdString(text), tag);
}

void App::_log_clear() { log->clear_lines(); }

void App::_show_progress(const CrawlProgress& progress) {
    if (run().stop_requested()) return;
    _progress_line->show(progress);
}

void App::_show_counter(Counter counter) {
    QLabel* label = counter == Counter::pages    ? stat_pages
                    : counter == Counter::broken ? stat_broken
                                                 : stat_external;
    label->setText(QString::fromStdString(counter_text(counter, run().results())));
}

}  // namespace tarvilon
