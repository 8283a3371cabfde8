/*
 * Builds a small web site on two loopback servers for crawls to run against, and turns crawl logs
 * into lines of text that can be compared. The constructor registers the handlers on both servers
 * and only then starts them. The /slow handler and the destructor meet at one gate: the handler
 * waits on it, the destructor opens it. The two log functions write their lines in the same form,
 * so their lists compare directly.
 */
#include "fixture_site.h"

#include <chrono>
#include <thread>

namespace tarvilon::testing {

namespace {

void html(httplib::Response& res, const std::string& body, int status = 200) {
    res.status = status;
    res.set_content(body, "text/html; charset=utf-8");
}

std::string anchors(const std::vector<std::string>& hrefs) {
    std::string body = "<html><body>";
    for (const auto& href : hrefs) body += "<a href=\"" + href + "\">x</a>";
    return body + "</body></html>";
}

}  // namespace

FixtureSite::FixtureSite() {
    auto& s = site.server();
    // Captured by value below, because the handler of / runs long after this local is gone.
    const std::string ext = other.url("/ext");
    s.Get("/", [ext](const httplib::Request&, httplib::Response& res) {
        html(res, anchors({"/a", "/missing", ext, "/slow"}));
    });
    s.Get("/a", [](const httplib::Request&, httplib::Response& res) {
        html(res, anchors({"/", "/doc.pdf"}));
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        html(res, "<p>нет такой страницы</p>", 404);
    });
    s.Get("/doc.pdf", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("%PDF-1.4", "application/pdf");
    });
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
        std::unique_lock guard(_slow.lock);
        // The predicate sends a spurious wake-up back to waiting, and lets a request that arrives
        // after closing through without any wait.
        _slow.changed.wait_for(guard, std::chrono::milliseconds(SLOW_MS),
                               [this] { return _slow.closing; });
        html(res, anchors({}));
    });
    s.Get("/many", [](const httplib::Request&, httplib::Response& res) {
        std::vector<std::string> hrefs;
        for (int i = 1; i <= 40; ++i) hrefs.push_back("/b" + std::to_string(i));
        html(res, anchors(hrefs));
    });
    s.Get(R"(/b\d+)",
          [](const httplib::Request&, httplib::Response& res) { html(res, "gone", 404); });
    s.Get("/fine",
          [](const httplib::Request&, httplib::Response& res) { html(res, anchors({"/fine2"})); });
    s.Get("/fine2",
          [](const httplib::Request&, httplib::Response& res) { html(res, anchors({"/fine"})); });
    other.server().Get("/ext", [](const httplib::Request&, httplib::Response& res) {
        html(res, "<p>elsewhere</p>");
    });
    site.start();
    other.start();
}

FixtureSite::~FixtureSite() {
    {
        // Set under the lock, so the change cannot fall between the handler's test of closing and
        // its going to sleep, where the notification would be lost.
        std::lock_guard guard(_slow.lock);
        _slow.closing = true;
    }
    _slow.changed.notify_all();
}

namespace {
QString line_text(LogTag tag, const QString& text) {
    return QString::fromUtf8(tag_name(tag).data(), qsizetype(tag_name(tag).size())) + "|" + text;
}
}  // namespace

QStringList log_as_text(const std::vector<LogLine>& actual,
                        const std::vector<ExpectedLine>& expected) {
    QStringList out;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        QString text = actual[i].text;
        // A log longer than expected keeps its extra lines whole, so the two lists differ in
        // length and the comparison fails.
        if (i < expected.size() && expected[i].prefix) text.truncate(expected[i].text.size());
        out << line_text(actual[i].tag, text);
    }
    return out;
}

QStringList expected_as_text(const std::vector<ExpectedLine>& expected) {
    QStringList out;
    for (const auto& line : expected) out << line_text(line.tag, line.text);
    return out;
}

}  // namespace tarvilon::testing
