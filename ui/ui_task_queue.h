#pragma once

#include <QObject>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvilon {

class TaskReceiver;

// How long one turn of the event loop may spend running queued tasks before it lets timers,
// input and painting in again.
inline constexpr std::chrono::milliseconds DRAIN_BUDGET{8};

// Tasks handed from any thread to the UI thread, run there one by one in the order posted.
// The queue outlives the window for as long as a worker still holds it; once the window's
// receiver is gone, posting does nothing and pending tasks are dropped unrun.
class UiTaskQueue {
  public:
    using Task = std::function<void()>;

    // A queue whose tasks run on `owner`'s thread while `owner` lives.
    static std::shared_ptr<UiTaskQueue> create(QObject* owner);

    // Any thread. False when the queue is closed and the task was dropped.
    bool post(Task task);

    // UI thread. Drops pending tasks; later posts are dropped too.
    void close();

    bool is_open() const;

  private:
    friend class TaskReceiver;
    UiTaskQueue() = default;
    void drain();
    void wake_locked();

    mutable std::mutex _lock;
    std::deque<Task> _tasks;
    TaskReceiver* _receiver = nullptr;
    bool _wake_pending = false;
};

// The queue's foothold on the UI thread. Its destruction closes the queue, and Qt discards the
// wake-up events still addressed to it.
class TaskReceiver : public QObject {
    Q_OBJECT
  public:
    TaskReceiver(QObject* owner, std::shared_ptr<UiTaskQueue> queue);
    ~TaskReceiver() override;

    Q_INVOKABLE void drain();

  private:
    std::shared_ptr<UiTaskQueue> _queue;
};

}  // namespace tarvilon
