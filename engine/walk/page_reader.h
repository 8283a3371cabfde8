#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "html/html_anchor_scanner.h"
#include "html/page_text.h"

namespace tarvilon {

// A fetched HTML page, read: its text and what it gives its links, or what reading it threw.
struct PageRead {
    PageText text{};
    PageLinks links{};  // may refer to `text`
    std::exception_ptr failure{};
};

// Decodes an HTML page's body (decode_body) and reads its links (page_links). Throws nothing:
// what it meets is the result's failure.
PageRead read_page(std::string body, std::string_view content_type);

// Reads fetched pages on a few threads of its own while the walk goes on: the pages are given
// in the walk's order and taken back in that order. After each read `on_read` is called on the
// reading thread, so that a walk waiting for the network looks again. Used from one thread.
class PageReader {
  public:
    // How a page is read: read_page, or in tests another that throws nothing either.
    using Read = std::function<PageRead(std::string body, std::string_view content_type)>;

    PageReader(int threads, std::function<void()> on_read, Read read = read_page);
    // Reads not begun are dropped; those under way are waited for.
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Threads for a walk with several slots: a few, leaving one core to the walk itself.
    static int threads_for_walk();

    // Queues the read of a page body.
    void read(std::string body, std::string content_type);
    // The oldest read not taken yet, once it has ended; none while it has not, or none is left.
    std::optional<PageRead> take();
    // The oldest read not taken yet, waited for. None when none is left.
    std::optional<PageRead> take_waiting();
    // Reads given and not taken yet, and the bytes of their bodies.
    std::size_t pending() const { return _given - _taken; }
    std::size_t bytes_pending() const { return _bytes_pending; }
    std::size_t threads() const { return _threads.size(); }

  private:
    struct Job {
        std::size_t number = 0;
        std::string body;
        std::string content_type;
    };
    void work();
    // Ends the threads: those reading finish first.
    void end_threads();
    std::optional<PageRead> take_locked(std::unique_lock<std::mutex>& lock, bool wait);

    const std::function<void()> _on_read;
    const Read _read;
    std::mutex _lock;
    std::condition_variable _job_queued;
    std::condition_variable _read_ended;
    // Under _lock: the reads not begun; the place of each read given and not taken, in order,
    // made when it is given so that a reading thread has nothing to allocate for its result;
    // the number of the first of those.
    std::deque<Job> _jobs;
    std::deque<std::optional<PageRead>> _reads;
    std::size_t _first = 0;
    bool _ending = false;
    // The caller's thread alone.
    std::size_t _given = 0, _taken = 0;
    std::deque<std::size_t> _sizes;  // of the bodies given and not taken
    std::size_t _bytes_pending = 0;
    std::vector<std::thread> _threads;
};

}  // namespace tarvilon
