#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

#include "results/crawl_events.h"

class QLabel;

namespace tarvilon {

// The progress line during a run: the crawl's last progress with the time since the start, and
// the address of a request that has waited long. Both tick on while nothing new arrives, as
// when a silent server holds the start page.
class ProgressLine : public QObject {
  public:
    explicit ProgressLine(QLabel* label);

    // A run began now; the label keeps its text until the first progress.
    void run_started();
    void show(const CrawlProgress& progress);
    // No more ticks: the label keeps what it says, until the run's end replaces it.
    void stop();

  private:
    void render();

    QLabel* _label;
    QTimer _tick;
    std::chrono::steady_clock::time_point _started{};
    std::optional<CrawlProgress> _last{};
};

}  // namespace tarvilon
