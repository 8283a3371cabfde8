#include "window_events.h"

namespace tarvilon {

WindowEvents::WindowEvents(std::shared_ptr<UiTaskQueue> tasks, WindowHandlers handlers)
    : tasks_(std::move(tasks)), handlers_(std::move(handlers)) {}

void WindowEvents::log_line(std::string text, LogTag tag) {
    tasks_->post([log = handlers_.log, text = std::move(text), tag] { log(text, tag); });
}

void WindowEvents::counter_changed(Counter counter) {
    tasks_->post([show = handlers_.counter, counter] { show(counter); });
}

void WindowEvents::run_done() { tasks_->post(handlers_.done); }

}  // namespace tarvilon
