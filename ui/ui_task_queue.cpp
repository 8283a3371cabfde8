#include "ui_task_queue.h"

#include <QMetaObject>

namespace tarvilon {

std::shared_ptr<UiTaskQueue> UiTaskQueue::create(QObject* owner) {
    std::shared_ptr<UiTaskQueue> queue(new UiTaskQueue);
    queue->_receiver = new TaskReceiver(owner, queue);
    return queue;
}

bool UiTaskQueue::post(Task task) {
    std::lock_guard guard(_lock);
    if (!_receiver) return false;
    _tasks.push_back(std::move(task));
    wake_locked();
    return true;
}

// Holding the lock keeps the receiver alive across the call: its destructor takes the same
// lock before it goes. The wake-up is invoked by name so that the event carries nothing built
// on the posting thread.
void UiTaskQueue::wake_locked() {
    if (_wake_pending || !_receiver) return;
    _wake_pending = true;
    QMetaObject::invokeMethod(_receiver, "drain", Qt::QueuedConnection);
}

void UiTaskQueue::close() {
    std::deque<Task> dropped;
    {
        std::lock_guard guard(_lock);
        _receiver = nullptr;
        dropped.swap(_tasks);
    }
}

bool UiTaskQueue::is_open() const {
    std::lock_guard guard(_lock);
    return _receiver != nullptr;
}

// Runs tasks until the queue is empty or the budget is spent; then asks for another turn, so a
// flood of tasks never starves the rest of the event loop.
void UiTaskQueue::drain() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        Task task;
        {
            std::lock_guard guard(_lock);
            if (!_receiver || _tasks.empty()) {
                _wake_pending = false;
                return;
            }
            if (std::chrono::steady_clock::now() - start >= DRAIN_BUDGET) {
                // The turn ends with the wake-up still pending, so posts meanwhile add none.
                QMetaObject::invokeMethod(_receiver, "drain", Qt::QueuedConnection);
                return;
            }
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        task();
    }
}

TaskReceiver::TaskReceiver(QObject* owner, std::shared_ptr<UiTaskQueue> queue)
    : QObject(owner), _queue(std::move(queue)) {}

TaskReceiver::~TaskReceiver() { _queue->close(); }

void TaskReceiver::drain() { _queue->drain(); }

}  // namespace tarvilon
