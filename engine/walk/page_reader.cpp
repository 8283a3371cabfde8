#include "walk/page_reader.h"

#include <algorithm>
#include <utility>

namespace tarvilon {

namespace {

// More readers than this gain nothing: the walk's own work on each page's links is then what
// paces it.
constexpr int MOST_READERS = 4;

}  // namespace

PageRead read_page(std::string body, std::string_view content_type) {
    PageRead read;
    try {
        read.text = decode_body(std::move(body), content_type);
        read.links = page_links(read.text.text);
    } catch (...) {
        read = {};
        read.failure = std::current_exception();
    }
    return read;
}

PageReader::PageReader(int threads, std::function<void()> on_read, Read read)
    : _on_read(std::move(on_read)), _read(std::move(read)) {
    try {
        for (int i = 0; i < std::max(threads, 1); ++i) _threads.emplace_back([this] { work(); });
    } catch (...) {
        end_threads();
        throw;
    }
}

PageReader::~PageReader() { end_threads(); }

void PageReader::end_threads() {
    {
        std::lock_guard guard(_lock);
        _ending = true;
        _jobs.clear();
    }
    _job_queued.notify_all();
    for (std::thread& thread : _threads) thread.join();
}

int PageReader::threads_for_walk() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, MOST_READERS);
}

void PageReader::read(std::string body, std::string content_type) {
    const std::size_t size = body.size();
    _sizes.push_back(size);
    try {
        std::lock_guard guard(_lock);
        _reads.emplace_back();
        try {
            _jobs.push_back(Job{_given, std::move(body), std::move(content_type)});
        } catch (...) {
            _reads.pop_back();
            throw;
        }
    } catch (...) {
        _sizes.pop_back();
        throw;
    }
    ++_given;
    _bytes_pending += size;
    _job_queued.notify_one();
}

std::optional<PageRead> PageReader::take() {
    std::unique_lock lock(_lock);
    return take_locked(lock, false);
}

std::optional<PageRead> PageReader::take_waiting() {
    std::unique_lock lock(_lock);
    return take_locked(lock, true);
}

std::optional<PageRead> PageReader::take_locked(std::unique_lock<std::mutex>& lock, bool wait) {
    if (_reads.empty()) return std::nullopt;
    if (wait) _read_ended.wait(lock, [&] { return _reads.front().has_value(); });
    if (!_reads.front()) return std::nullopt;
    std::optional<PageRead> taken = std::move(_reads.front());
    _reads.pop_front();
    ++_first;
    ++_taken;
    _bytes_pending -= _sizes.front();
    _sizes.pop_front();
    return taken;
}

void PageReader::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_lock);
            _job_queued.wait(lock, [&] { return _ending || !_jobs.empty(); });
            if (_ending) return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        PageRead read = _read(std::move(job.body), job.content_type);
        {
            std::lock_guard guard(_lock);
            _reads[job.number - _first] = std::move(read);
        }
        _read_ended.notify_all();
        _on_read();
    }
}

}  // namespace tarvilon
