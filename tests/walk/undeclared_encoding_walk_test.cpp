// A walk over pages whose encoding is not declared: the links are read as a browser reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encoded_text.h"
#include "log_rule.h"
#include "loopback_servers.h"
#include "test_settings.h"
#include "walk/crawler.h"

namespace tarvilon {
namespace {

using testing::encoded;

// A whole walk over an undeclared page in a Latin encoding: its links are requested as a
// browser that read the page right requests them (the path as UTF-8), so they are found.
TEST(UndeclaredLatinPage, LinksWithAccentedLettersLeadToTheirPages) {
    testing::clear_proxy_environment();
    struct Case {
        const char* encoding;
        std::string page;       // as written, in UTF-8
        std::string link;       // the page's one link, as written
        std::string requested;  // its path as the server sees it
    };
    const std::vector<Case> cases = {
        {"windows-1252",
         "<html><head><title>Société</title></head><body><p>Bienvenue à la "
         "<a href='/café.html'>café</a> près de la forêt.</p>",
         "/café.html", "/caf%C3%A9.html"},
        {"ISO-8859-2",
         "<html><head><title>Vítejte</title></head><body><p>Příliš žluťoučký "
         "<a href='/kůň/šťastný.html'>kůň</a>.</p>",
         "/kůň/šťastný.html", "/k%C5%AF%C5%88/%C5%A1%C5%A5astn%C3%BD.html"},
    };
    for (const Case& c : cases) {
        testing::LoopbackHttp site;
        const std::string body = encoded(c.encoding, c.page);
        site.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "text/html");
        });
        site.server().Get(c.link, [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        site.start();

        RunResults results;
        testing::RecordingEvents events;
        Crawler crawler(results, events, testing::fast_settings());
        crawler.crawl(site.url("/"));
        const std::string s = site.url("");
        const std::vector<std::pair<std::string, LogTag>> expected = {
            {"Сайт: " + s + "/", LogTag::header}, {testing::LOG_RULE, LogTag::skip},
            {"[1] " + s + "/", LogTag::page},     {"    ✓ OK [200]", LogTag::ok},
            {"[2] " + s + c.link, LogTag::page},  {"    ↷ Пропущено (не HTML)", LogTag::skip},
        };
        EXPECT_EQ(events.lines(), expected) << c.encoding;
        // The page's fetch may go ahead of its link's check.
        std::vector<std::string> requests = site.requests();
        std::sort(requests.begin(), requests.end());
        EXPECT_EQ(requests,
                  (std::vector<std::string>{"GET /", "GET " + c.requested, "HEAD " + c.requested}))
            << c.encoding;
        EXPECT_TRUE(results.broken().empty()) << c.encoding;
    }
}

}  // namespace
}  // namespace tarvilon
