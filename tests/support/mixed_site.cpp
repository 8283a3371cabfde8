#include "mixed_site.h"

#include <chrono>
#include <string>
#include <thread>

namespace tarvilon::testing {

namespace {

void page(httplib::Server& server, const std::string& path, const std::string& body,
          int status = 200, const std::string& type = "text/html; charset=utf-8") {
    server.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, type);
    });
}

}  // namespace

void serve_mixed_site(MultiHostServer& hosts) {
    const std::string site = hosts.origin(0);
    auto h = [&](int host, const std::string& path) { return hosts.origin(host) + path; };
    auto a = [](const std::string& href) { return "<a href='" + href + "'>x</a>"; };
    page(hosts.server(0), "/",
         a("/a") + a("/a#part") + a(h(1, "/ok")) + a(h(2, "/gone")) + a(h(3, "/head405")) +
             a(h(1, "/redirect")) + a(h(4, "/slow")) + a("/missing") + a("/doc.pdf") +
             a(h(3, "/ok")) + a("http://127.0.0.99:1/refused") + a("mailto:x@y") +
             a("http://nowhere.invalid/x"));
    page(hosts.server(0), "/a",
         a("/") + a(h(2, "/gone")) + a(h(4, "/slow2")) + a("/b") + a(h(1, "/ok")) + a("/c"));
    page(hosts.server(0), "/b", a("/c") + a(h(3, "/x")), 404);
    std::string many;
    for (int i = 0; i < 6; ++i) many += a(h(1, "/p?" + std::to_string(i)));
    for (int i = 0; i < 4; ++i) many += a(h(2, "/q?" + std::to_string(i)));
    page(hosts.server(0), "/c",
         many + a(h(4, "/slow")) + a(site + "/a") + a("http://NoWhere.invalid/y"));
    page(hosts.server(0), "/missing", "Not found", 404, "text/plain");
    page(hosts.server(0), "/doc.pdf", "%PDF-1.4", 200, "application/pdf");
    for (int host = 1; host < hosts.hosts(); ++host) {
        const std::string other = hosts.origin(2);
        hosts.server(host).Get(".*", [other](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/gone") {
                res.status = 404;
            } else if (req.path == "/head405" && req.method == "HEAD") {
                res.status = 405;
            } else if (req.path == "/redirect") {
                res.status = 302;
                res.set_header("Location", other + "/ok");
            } else if (req.path.starts_with("/slow")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
            }
            res.set_content("", "text/html");
        });
    }
}

}  // namespace tarvilon::testing
