// 100,000 log lines posted from a worker thread into the real window, as fast as the worker
// can post them, shaped like a large run. Measures the cost per line early and late (appending
// must not slow down as the log grows) and the longest gap between ticks of a 5 ms timer (the
// event loop must keep answering during the flood). Exits 1 when either bound is missed.
// LOG_FLOOD_BUCKETS=1 also prints the cost of each tenth of the flood. With --smoke: 5,000
// lines, and the bounds are not judged.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "activity_log.h"
#include "app.h"
#include "bench_mode.h"
#include "results/run_texts.h"
#include "ui_task_queue.h"
#include "walk/run.h"
#include "window_events.h"

namespace {

// How many lines, how many of them at each end are timed, in chunks of how many.
struct Flood {
    int lines;
    int window;
    int chunk;
};
constexpr Flood FULL_FLOOD{100000, 10000, 1000};
constexpr Flood SMOKE_FLOOD{5000, 500, 50};
constexpr double MAX_LATE_TO_EARLY = 1.5;
constexpr double MAX_GAP_MS = 100;
constexpr int TICK_MS = 5;

// One page's worth of lines, like the crawl posts them.
void post_page(tarvilon::WindowEvents& events, int page, int lines, int& posted) {
    using tarvilon::Counter;
    using tarvilon::LogTag;
    const std::string site = "http://127.0.0.1:8080";
    events.log_line("[" + std::to_string(page) + "] " + site + "/section/" + std::to_string(page),
                    LogTag::page);
    events.counter_changed(Counter::pages);
    // The crawl's progress as each page is taken; in between it is sent at most every 200 ms.
    events.progress({page, tarvilon::MAX_PAGES_PER_SITE, static_cast<std::size_t>(page) * 8,
                     static_cast<std::size_t>(page) * 3});
    events.log_line("    ✓ OK [200]", LogTag::ok);
    posted += 2;
    for (int link = 0; link < 8 && posted < lines; ++link, ++posted) {
        const std::string target = "/p" + std::to_string(page) + "/l" + std::to_string(link);
        if (link % 3 == 0) {
            events.log_line("    ✗ [Внутренняя] [404] " + site + target, LogTag::broken);
            events.counter_changed(Counter::broken);
        } else {
            events.log_line("    ↗ [Внешняя] [200] http://127.0.0.2:9090" + target,
                            LogTag::external);
            events.counter_changed(Counter::external);
        }
    }
}

// Microseconds per line over the window of lines after line `start`: the median of its chunks,
// so that a stall caused by something else on the machine does not pass for a slower append.
double per_line_us(const std::vector<qint64>& stamp_ns, const Flood& flood, int start) {
    std::vector<double> chunks;
    for (int from = start; from < start + flood.window; from += flood.chunk)
        chunks.push_back(static_cast<double>(stamp_ns[from + flood.chunk] - stamp_ns[from]) / 1e3 /
                         flood.chunk);
    std::sort(chunks.begin(), chunks.end());
    return (chunks[chunks.size() / 2 - 1] + chunks[chunks.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const tarvilon::bench::BenchMode mode(argc, argv);
    const Flood flood = mode.size(FULL_FLOOD, SMOKE_FLOOD);
    const int lines = flood.lines;
    const int window = flood.window;
    QApplication application(argc, argv);
    tarvilon::App app;
    app.show();
    if (!QTest::qWaitForWindowExposed(&app)) return 2;

    QElapsedTimer clock;
    std::vector<qint64> stamp_ns(lines + 1, 0);  // [k]: when line k had been appended
    int appended = 0;
    auto queue = tarvilon::UiTaskQueue::create(&app);
    tarvilon::WindowEvents events(
        queue,
        {[&](const std::string& text, tarvilon::LogTag tag) {
             app._log(text, tag);
             stamp_ns[++appended] = clock.nsecsElapsed();
         },
         [&](tarvilon::Counter counter) {
             app.stat_pages->setText(
                 QString::fromStdString(tarvilon::counter_text(counter, app.run().results())));
         },
         [&](const tarvilon::CrawlProgress& progress) { app._show_progress(progress); }, [] {}});

    qint64 last_tick = 0;
    qint64 longest_gap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (appended > 0 && appended < lines) longest_gap = std::max(longest_gap, now - last_tick);
        last_tick = now;
    });

    clock.start();
    ticker.start(TICK_MS);
    std::thread worker([&events, lines] {
        int posted = 0;
        for (int page = 1; posted < lines; ++page) post_page(events, page, lines, posted);
    });
    while (appended < lines) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();

    const double total_s = static_cast<double>(stamp_ns[lines]) / 1e9;
    const double early_us = per_line_us(stamp_ns, flood, 1);  // lines 2 to window + 1
    const double late_us = per_line_us(stamp_ns, flood, lines - window);
    const double ratio = late_us / early_us;
    const double gap_ms = static_cast<double>(longest_gap) / 1e6;
    std::printf("lines               %d (log holds %zu)\n", lines, app.log->lines().size());
    std::printf("total               %.3f s\n", total_s);
    std::printf("first %d lines   %.2f us per line (median of %d-line chunks)\n", window, early_us,
                flood.chunk);
    std::printf("last %d lines    %.2f us per line (median of %d-line chunks)\n", window, late_us,
                flood.chunk);
    std::printf("last / first        %.2f (bound %.1f)\n", ratio, MAX_LATE_TO_EARLY);
    std::printf("longest tick gap    %.1f ms (bound %.0f, timer every %d ms)\n", gap_ms, MAX_GAP_MS,
                TICK_MS);
    if (std::getenv("LOG_FLOOD_BUCKETS")) {
        for (int b = window; b <= lines; b += window)
            std::printf(
                "  lines %6d-%6d  %.2f us per line\n", b - window + 1, b,
                static_cast<double>(stamp_ns[b] - stamp_ns[b - window + 1]) / 1e3 / (window - 1));
    }
    const bool met = ratio <= MAX_LATE_TO_EARLY && gap_ms < MAX_GAP_MS;
    if (mode.smoke()) {
        // Every line went through the window's own path into the log.
        const bool all_shown = app.log->lines().size() == static_cast<std::size_t>(lines);
        std::printf("bounds: %s; every line in the log: %s\n", mode.verdict(met).c_str(),
                    all_shown ? "yes" : "NO");
        return all_shown ? 0 : 1;
    }
    std::printf("%s\n", met ? "OK" : "FAILED");
    return met ? 0 : 1;
}
