#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "activity_log.h"
#include "loopback_servers.h"
#include "test_settings.h"

namespace tarvilon::testing {

// A small site on loopback: `site` serves the pages, `other` is a second host part for
// external links.
//   /          links /a, /missing, other:/ext, /slow
//   /a         links /, /doc.pdf
//   /missing   404, HTML
//   /doc.pdf   not HTML
//   /slow      answers only after SLOW_MS, past the tests' time-out
//   /many      links /b1 ... /b40, each a 404
//   /fine      links /fine2, which links /fine: only working internal links
class FixtureSite {
    // Holds the /slow answers back until SLOW_MS have passed or the site closes, so that
    // closing does not wait out the sleep. Declared before the servers: it outlives their
    // threads.
    struct SlowGate {
        std::mutex lock;
        std::condition_variable changed;
        bool closing = false;
    };
    SlowGate _slow;

  public:
    static constexpr int SLOW_MS = 1500;
    FixtureSite();
    ~FixtureSite();

    std::string url(const std::string& path) const { return site.url(path); }
    std::string other_url(const std::string& path) const { return other.url(path); }

    LoopbackHttp site;
    LoopbackHttp other;
};

// One expected log line; with `prefix` only its beginning is fixed.
struct ExpectedLine {
    QString text;
    LogTag tag = LogTag::none;
    bool prefix = false;
};

// The log as "tag|text" lines, cut to the expected length where only a prefix is fixed, so
// that QCOMPARE shows the first differing line.
QStringList log_as_text(const std::vector<LogLine>& actual,
                        const std::vector<ExpectedLine>& expected);
QStringList expected_as_text(const std::vector<ExpectedLine>& expected);

}  // namespace tarvilon::testing
