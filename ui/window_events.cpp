/*
 * Binds each event's values to a copy of its handler and posts the result; a refused post is
 * ignored, so a run can outlast the window.
 */
#include "window_events.h"

namespace tarvilon {

WindowEvents::WindowEvents(std::shared_ptr<UiTaskQueue> tasks, WindowHandlers handlers)
    : _tasks(std::move(tasks)), _handlers(std::move(handlers)) {}

void WindowEvents::log_line(std::string text, LogTag tag) {
    _tasks->post([log = _handlers.log, text = std::move(text), tag] { log(text, tag); });
}

void WindowEvents::counter_changed(Counter counter) {
    _tasks->post([show = _handlers.counter, counter] { show(counter); });
}

void WindowEvents::progress(const CrawlProgress& progress) {
    _tasks->post([show = _handlers.progress, progress] { show(progress); });
}

// Nothing to bind here, so the handler itself is the task.
void WindowEvents::run_done() { _tasks->post(_handlers.done); }

}  // namespace tarvilon
