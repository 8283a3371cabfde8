#include "progress_line.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

#include "results/run_texts.h"

namespace tarvilon {

namespace {

// Often enough that a wait is named soon after LONG_WAIT and the clock never skips a second.
constexpr std::chrono::milliseconds TICK{250};
// The shortened address keeps at least this many characters' room, even when the rest of the
// line leaves less: the label then cuts the line at its right edge.
constexpr int MIN_ADDRESS_CHARS = 16;

}  // namespace

ProgressLine::ProgressLine(QLabel* label) : QObject(label), _label(label) {
    // The address is shortened to the label's width; the label must not widen the window.
    _label->setMinimumWidth(1);
    _tick.setInterval(TICK);
    connect(&_tick, &QTimer::timeout, this, [this] { render(); });
}

void ProgressLine::run_started() {
    _started = std::chrono::steady_clock::now();
    _last.reset();
    _tick.start();
}

void ProgressLine::show(const CrawlProgress& progress) {
    _last = progress;
    render();
}

void ProgressLine::stop() { _tick.stop(); }

void ProgressLine::render() {
    if (!_last) return;
    const auto now = std::chrono::steady_clock::now();
    const ProgressText text = progress_text(*_last, now - _started, now);
    QString line = QString::fromStdString(text.line);
    if (!text.address.empty()) {
        const QFontMetrics metrics = _label->fontMetrics();
        const int room = _label->contentsRect().width() - metrics.horizontalAdvance(line);
        line += metrics.elidedText(QString::fromStdString(text.address), Qt::ElideMiddle,
                                   std::max(room, metrics.averageCharWidth() * MIN_ADDRESS_CHARS));
    }
    _label->setText(line);
}

}  // namespace tarvilon
