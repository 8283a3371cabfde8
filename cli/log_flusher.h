#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace tarvilon {

// Sends the log written to a pipe or a file on within a moment, from a thread of its own: a
// reader such as `| tee` sees each line at most `within` after it was written, and a run that
// logs thousands of lines a second does not make a write call for each.
class LogFlusher {
  public:
    LogFlusher(std::FILE* out, std::chrono::milliseconds within);
    LogFlusher(const LogFlusher&) = delete;
    LogFlusher& operator=(const LogFlusher&) = delete;
    // Sends what is left.
    ~LogFlusher();

    // After each write_text(..., Flush::later) to `out`.
    void written();

  private:
    void flush_when_asked();

    std::FILE* _out;
    std::chrono::milliseconds _within;
    std::atomic<bool> _pending{false};  // written since the last flush began
    std::mutex _lock;
    std::condition_variable _wake;
    bool _ending = false;
    std::thread _thread;
};

}  // namespace tarvilon
