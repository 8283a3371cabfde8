#include "console_stream.h"

#include <atomic>

namespace tarvilon {

namespace {

void (*lost_reader_stop)() = nullptr;
// Standard output and error once a write to them failed: their reader is gone.
std::atomic<bool> out_lost{false};
std::atomic<bool> err_lost{false};

// A closed pipe, or a closed terminal: nobody reads the log any more, so the run stops as at
// Ctrl+C, and nothing more is written there.
void lose(std::atomic<bool>& lost) {
    lost = true;
    if (lost_reader_stop) lost_reader_stop();
}

std::atomic<bool>& lost_flag(std::FILE* out) { return out == stderr ? err_lost : out_lost; }

}  // namespace

void on_lost_reader(void (*stop)()) { lost_reader_stop = stop; }

void write_bytes(std::FILE* out, std::string_view text, Flush flush) {
    std::atomic<bool>& lost = lost_flag(out);
    if (lost) return;
    std::fwrite(text.data(), 1, text.size(), out);
    if (flush == Flush::now) std::fflush(out);
    if (std::ferror(out)) lose(lost);
}

void flush_text(std::FILE* out) {
    std::atomic<bool>& lost = lost_flag(out);
    if (lost) return;
    if (std::fflush(out) != 0 || std::ferror(out)) lose(lost);
}

}  // namespace tarvilon
