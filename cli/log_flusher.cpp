#include "log_flusher.h"

#include "console.h"

namespace tarvilon {

LogFlusher::LogFlusher(std::FILE* out, std::chrono::milliseconds within)
    : _out(out), _within(within), _thread([this] { flush_when_asked(); }) {}

LogFlusher::~LogFlusher() {
    {
        std::lock_guard guard(_lock);
        _ending = true;
    }
    _wake.notify_one();
    _thread.join();
    flush_text(_out);
}

void LogFlusher::written() {
    // Most lines find a flush already due and cost no lock.
    if (_pending.exchange(true)) return;
    std::lock_guard guard(_lock);
    _wake.notify_one();
}

void LogFlusher::flush_when_asked() {
    std::unique_lock guard(_lock);
    for (;;) {
        _wake.wait(guard, [this] { return _pending || _ending; });
        // The lines written in the next moment go with this one.
        if (_wake.wait_for(guard, _within, [this] { return _ending; })) return;
        _pending = false;
        guard.unlock();
        flush_text(_out);
        guard.lock();
    }
}

}  // namespace tarvilon
