/*
 * Builds a small linked site for crawl tests across several loopback hosts. Host 0 gets fixed
 * pages, some of them large, while the other hosts share one catch-all handler that chooses its
 * answer by path. Links between hosts are written out from the hosts' origins as the pages are
 * registered, so those origins must be known by then and stay the same afterwards.
 */
#include "mixed_site.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tarvilon::testing {

namespace {

void page(httplib::Server& server, const std::string& path, const std::string& body,
          int status = 200, const std::string& type = "text/html; charset=utf-8") {
    // Captures by copy, because the handler runs long after the caller's strings are gone.
    server.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, type);
    });
}

// A large page of the site: `links` among paragraphs of text, with `bytes` of text in all.
std::string large_page(const std::vector<std::string>& links, std::size_t bytes) {
    const std::string paragraph =
        "<p>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit, sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua.</p>\n";
    std::string page = "<!DOCTYPE html><html><head><title>large</title></head><body>";
    // Rounding down and adding one puts the text just above `bytes`, and gives one paragraph even
    // for 0.
    const std::size_t paragraphs = bytes / paragraph.size() + 1;
    for (std::size_t i = 0; i < paragraphs; ++i) {
        page += paragraph;
        // A link follows every eighth paragraph, starting with the first, and the list repeats:
        // with 8 links, paragraph 0 takes link 0, paragraph 8 link 1 and paragraph 64 link 0
        // again. The empty check also guards the modulo against zero.
        if (!links.empty() && i % 8 == 0) page += links[i / 8 % links.size()];
    }
    return page + "</body></html>";
}

}  // namespace

void serve_mixed_site(MultiHostServer& hosts) {
    const std::string site = hosts.origin(0);
    auto h = [&](int host, const std::string& path) { return hosts.origin(host) + path; };
    auto a = [](const std::string& href) { return "<a href='" + href + "'>x</a>"; };
    // Covers a repeat that differs only by its fragment, a mailto link and a name under .invalid,
    // a domain reserved so that it never resolves.
    page(hosts.server(0), "/",
         a("/a") + a("/a#part") + a(h(1, "/ok")) + a(h(2, "/gone")) + a(h(3, "/head405")) +
             a(h(1, "/redirect")) + a(h(4, "/slow")) + a("/missing") + a("/doc.pdf") +
             a(h(3, "/ok")) + a("http://127.0.0.99:1/refused") + a("mailto:x@y") +
             a("http://nowhere.invalid/x"));
    page(hosts.server(0), "/a",
         a("/") + a(h(2, "/gone")) + a(h(4, "/slow2")) + a("/b") + a(h(1, "/ok")) + a("/c"));
    // The status is 404 but the body has links, and "/x" on host 3 is linked from nowhere else, so
    // a request for it shows that this page's links were followed.
    page(hosts.server(0), "/b", a("/c") + a(h(3, "/x")), 404);
    std::string many;
    // The query makes these six different URLs on host 1, followed by four on host 2.
    for (int i = 0; i < 6; ++i) many += a(h(1, "/p?" + std::to_string(i)));
    for (int i = 0; i < 4; ++i) many += a(h(2, "/q?" + std::to_string(i)));
    // The host that is not found comes back here in other letter case; host names ignore case, so
    // it is the same host as on "/".
    page(hosts.server(0), "/c",
         many + a(h(4, "/slow")) + a(site + "/a") + a("http://NoWhere.invalid/y") + a("/big/0") +
             a("/big/1") + a("/big/2"));
    // Large pages, one after the other in the queue: each is still being read when the next
    // has come. Their links repeat on the others, and each brings some first met there; the
    // last of them queues a page only it links to, and a link whose check is slow to be
    // redirected to a page taken already; one is in windows-1251 with a base element.
    auto text_link = [](const std::string& href, const std::string& text) {
        return "<a href='" + href + "'>" + text + "</a>";
    };
    for (int n = 0; n < 3; ++n) {
        const std::string own = std::to_string(n);
        // The first link leads round in a circle: 0 to 1, 1 to 2, and 2 to (2 + 1) % 3 = 0. The
        // choice by `n` queues "/big/ru" from page 0 and "/big/last" from page 2, while page 1
        // only repeats "/big/0".
        const std::vector<std::string> links = {
            text_link("/big/" + std::to_string((n + 1) % 3), "next " + own),
            a(h(1, "/ok")),
            text_link(h(2, "/gone"), "gone from " + own),
            text_link(h(3, "/big?" + own), "own " + own),
            a("/a"),
            text_link("/big/" + own + "#top", "itself"),
            a(n == 2   ? "/big/last"
              : n == 0 ? "/big/ru"
                       : "/big/0"),
            text_link(h(1, "/p?" + own), "many"),
        };
        // The sizes come to at least 200000, 250000 and 300000 bytes.
        page(hosts.server(0), "/big/" + own, large_page(links, 200000 + 50000 * n));
    }
    page(hosts.server(0), "/big/last",
         large_page({a("/big/0"), a("/old-big"), a(h(4, "/slow3")), a(h(2, "/gone"))}, 60000));
    hosts.server(0).Get("/old-big", [site](const httplib::Request& req, httplib::Response& res) {
        // cpp-httplib sends HEAD requests to Get handlers as well. Only HEAD is delayed; a GET is
        // redirected at once.
        if (req.method == "HEAD") std::this_thread::sleep_for(std::chrono::milliseconds(150));
        res.status = 302;
        res.set_header("Location", site + "/big/1");
    });
    // "\xC0\xE1" is "Аб" in windows-1251.
    page(hosts.server(0), "/big/ru",
         "<base href='/big/'>" + large_page({text_link("ru", "\xC0\xE1"), text_link("1", "\xC0"),
                                             text_link(h(3, "/\xC0"), "\xE1")},
                                            50000),
         200, "text/html; charset=windows-1251");
    page(hosts.server(0), "/missing", "Not found", 404, "text/plain");
    page(hosts.server(0), "/doc.pdf", "%PDF-1.4", 200, "application/pdf");
    for (int host = 1; host < hosts.hosts(); ++host) {
        const std::string other = hosts.origin(2);
        // `req.path` leaves out the query, so "/p?3" arrives as "/p" and falls through to the
        // plain answer. "/head405" refuses HEAD only, and a GET for it succeeds.
        hosts.server(host).Get(".*", [other](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/gone") {
                res.status = 404;
            } else if (req.path == "/head405" && req.method == "HEAD") {
                res.status = 405;
            } else if (req.path == "/redirect") {
                res.status = 302;
                res.set_header("Location", other + "/ok");
            } else if (req.path.starts_with("/slow")) {
                // The prefix covers "/slow", "/slow2" and "/slow3", for HEAD and GET alike.
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
            }
            // Reached on every path; where no status was set above, cpp-httplib answers 200.
            res.set_content("", "text/html");
        });
    }
}

}  // namespace tarvilon::testing
