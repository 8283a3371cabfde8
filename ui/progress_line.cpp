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
// Characters of the path's end shown after a whole origin, at the least.
constexpr int MIN_TAIL_CHARS = 8;

// `address` fitted to `width`: the origin (scheme, host, port) kept whole where it leaves room
// for the path's end, since which server is slow is what the wait tells; else cut in the middle.
QString shortened_address(const QString& address, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(address) <= width) return address;
    const qsizetype scheme_end = address.indexOf(QStringLiteral("://"));
    const qsizetype path_start = scheme_end < 0 ? -1 : address.indexOf('/', scheme_end + 3);
    if (path_start > 0) {
        const QString origin = address.left(path_start);
        const int tail_room = width - metrics.horizontalAdvance(origin);
        if (tail_room >= metrics.averageCharWidth() * MIN_TAIL_CHARS)
            return origin + metrics.elidedText(address.mid(path_start), Qt::ElideLeft, tail_room);
    }
    return metrics.elidedText(address, Qt::ElideMiddle, width);
}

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
        line += shortened_address(QString::fromStdString(text.address), metrics,
                                  std::max(room, metrics.averageCharWidth() * MIN_ADDRESS_CHARS));
    }
    _label->setText(line);
}

}  // namespace tarvilon
