#pragma once

#include <functional>
#include <memory>
#include <string>

#include "results/crawl_events.h"
#include "ui_task_queue.h"

namespace tarvilon {

// What the window does with a run's events, on the UI thread.
struct WindowHandlers {
    std::function<void(const std::string& text, LogTag tag)> log;
    std::function<void(Counter counter)> counter;
    std::function<void(const CrawlProgress& progress)> progress;
    std::function<void()> done;
};

// The crawl's events turned into UI-thread tasks, one task per event, in order. Every task
// carries its own copy of the handler, so it stays valid after the run that posted it is gone;
// once the window has closed the queue, nothing more runs.
class WindowEvents : public CrawlEvents {
  public:
    WindowEvents(std::shared_ptr<UiTaskQueue> tasks, WindowHandlers handlers);

    void log_line(std::string text, LogTag tag) override;
    // The task reads the count when it runs, not now.
    void counter_changed(Counter counter) override;
    // The task carries the values as they were sent.
    void progress(const CrawlProgress& progress) override;
    // The end-of-run task; the last one a run posts.
    void run_done();

  private:
    std::shared_ptr<UiTaskQueue> _tasks;
    WindowHandlers _handlers;
};

}  // namespace tarvilon
