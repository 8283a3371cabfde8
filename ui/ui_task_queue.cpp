#include "ui_task_queue.h"

#include <QMetaObject>

namespace tarvilon {

std::shared_ptr<UiTaskQueue> UiTaskQueue::create(QObject* owner) {
    std::shared_ptr<UiTaskQueue> queue(new UiTaskQueue);
    queue->receiver_ = new TaskReceiver(owner, queue);
    return queue;
}

bool UiTaskQueue::post(Task task) {
    std::lock_guard guard(lock_);
    if (!receiver_) return false;
    tasks_.push_back(std::move(task));
    wake_locked();
    return true;
}

// Holding the lock keeps the receiver alive across the call: its destructor takes the same
// lock before it goes. The wake-up is invoked by name so that the event carries nothing built
// on the posting thread.
void UiTaskQueue::wake_locked() {
    if (wake_pending_ || !receiver_) return;
    wake_pending_ = true;
    QMetaObject::invokeMethod(receiver_, "drain", Qt::QueuedConnection);
}

void UiTaskQueue::close() {
    std::deque<Task> dropped;
    {
        std::lock_guard guard(lock_);
        receiver_ = nullptr;
        dropped.swap(tasks_);
    }
}

bool UiTaskQueue::is_open() const {
    std::lock_guard guard(lock_);
    return receiver_ != nullptr;
}

// Runs tasks until the queue is empty or the budget is spent; then asks for another turn, so a
// flood of tasks never starves the rest of the event loop.
void UiTaskQueue::drain() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        Task task;
        {
            std::lock_guard guard(lock_);
            if (!receiver_ || tasks_.empty()) {
                wake_pending_ = false;
                return;
            }
            if (std::chrono::steady_clock::now() - start >= DRAIN_BUDGET) {
                // The turn ends with the wake-up still pending, so posts meanwhile add none.
                QMetaObject::invokeMethod(receiver_, "drain", Qt::QueuedConnection);
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

TaskReceiver::TaskReceiver(QObject* owner, std::shared_ptr<UiTaskQueue> queue)
    : QObject(owner), queue_(std::move(queue)) {}

TaskReceiver::~TaskReceiver() { queue_->close(); }

void TaskReceiver::drain() { queue_->drain(); }

}  // namespace tarvilon
