// Whole runs whose records carry what a report reader needs to find and mend a link: the text
// its anchor shows on the page, and where its check's redirects led, after how many hops.
// Both walks; the log stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_rule.h"
#include "loopback_servers.h"
#include "record_printer.h"
#include "test_settings.h"
#include "walk/crawler.h"

namespace tarvilon {
namespace {

using testing::fast_settings;
using testing::LoopbackHttp;
using testing::RecordingEvents;
using Lines = std::vector<std::pair<std::string, LogTag>>;

void html(httplib::Server& server, const std::string& path, const std::string& body) {
    server.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "text/html; charset=utf-8");
    });
}

void plain(httplib::Server& server, const std::string& path, int status) {
    server.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content("plain", "text/plain");
    });
}

void redirect(httplib::Server& server, const std::string& path, const std::string& location,
              int status) {
    server.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", location);
    });
}

LinkRecord record(const std::string& site, const std::string& link, LinkKind kind, int status,
                  const std::string& text, const std::string& redirected_to = "",
                  std::uint8_t redirects = 0) {
    LinkRecord r{site, site, link, kind, status, ""};
    r.text = text;
    r.redirected_to = redirected_to;
    r.redirects = redirects;
    return r;
}

TEST(LinkTextRedirectWalkTest, RecordsCarryTheAnchorTextAndWhereTheRedirectsLed) {
    for (int parallel_hosts : {1, 3}) {
        LoopbackHttp site;
        LoopbackHttp other;
        const std::string ext = other.url("");
        // Markup inside the anchor, references, white space to collapse; an image's alt text
        // where the anchor has no text of its own; the same moved link twice with two texts.
        html(site.server(), "/",
             "<a href='/old'>Новости <b>и</b> &amp;&nbsp;события</a>"
             "<a href='/chain'>\n  цепочка\n\t переходов  </a>"
             "<a href='" +
                 ext +
                 "/moved'><img src='/l.png' alt='Партнёр &laquo;Ромашка&raquo;'></a>"
                 "<a href='/old'>ещё раз</a>"
                 "<a href='/plain404'></a>");
        // Two hops, then a 404: the link is broken, and the report shows where it ended.
        redirect(site.server(), "/old", "/moved-away", 301);
        redirect(site.server(), "/moved-away", "/gone", 302);
        plain(site.server(), "/gone", 404);
        redirect(site.server(), "/chain", "/hop1", 302);
        redirect(site.server(), "/hop1", "/hop2", 307);
        html(site.server(), "/hop2", "no links");
        plain(site.server(), "/plain404", 404);
        redirect(other.server(), "/moved", "/new", 308);
        html(other.server(), "/new", "fine");
        site.start();
        other.start();
        const std::string s = site.url("");
        const std::string root = s + "/";

        RunResults results;
        RecordingEvents events;
        CrawlSettings settings = fast_settings();
        settings.parallel_hosts = parallel_hosts;
        Crawler(results, events, settings).crawl(root);

        const LinkKind in = LinkKind::internal;
        const LinkKind out = LinkKind::external;
        const std::string text = "Новости и &\u00a0события";
        EXPECT_EQ(
            results.broken(),
            (std::vector<LinkRecord>{record(root, s + "/old", in, 404, text, s + "/gone", 2),
                                     record(root, s + "/old", in, 404, "ещё раз", s + "/gone", 2),
                                     record(root, s + "/plain404", in, 404, "")}))
            << parallel_hosts;
        EXPECT_EQ(results.external(),
                  (std::vector<LinkRecord>{record(root, ext + "/moved", out, 200,
                                                  "Партнёр «Ромашка»", ext + "/new", 1)}))
            << parallel_hosts;
        // A working internal record keeps no text: no sheet shows it.
        EXPECT_EQ(
            results.internal(),
            (std::vector<LinkRecord>{record(root, s + "/chain", in, 200, "", s + "/hop2", 2)}))
            << parallel_hosts;

        // The log tells what it told before: the link and its final status.
        const Lines expected = {
            {"Сайт: " + root, LogTag::header},
            {testing::LOG_RULE, LogTag::skip},
            {"[1] " + root, LogTag::page},
            {"    ✓ OK [200]", LogTag::ok},
            {"    ✗ [Внутренняя] [404] " + s + "/old", LogTag::broken},
            {"    ↗ [Внешняя] [200] " + ext + "/moved", LogTag::external},
            {"    ✗ [Внутренняя] [404] " + s + "/plain404", LogTag::broken},
        };
        const Lines lines = events.lines();
        ASSERT_GE(lines.size(), expected.size()) << parallel_hosts;
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + expected.size()), expected)
            << parallel_hosts;
    }
}

}  // namespace
}  // namespace tarvilon
