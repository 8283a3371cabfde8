// Writes the report workbooks that check_report.py reads back, one per result set, into the
// folder given as the only argument. Exits non-zero when a write fails.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "report_rows.h"
#include "report_workbook.h"
#include "results/link_record.h"
#include "results/run_texts.h"

using tarvilon::LinkRecord;

namespace {

// 05.03.2024 14:07 UTC; the checker runs with TZ=UTC.
constexpr std::chrono::seconds BUILT_AT{1709647620};

constexpr const char* SITE = "https://example.com";

LinkRecord rec(std::string page, std::string link, tarvilon::LinkKind type,
               std::optional<int> status, std::string error = "", std::string site = SITE) {
    return {std::move(site), std::move(page), std::move(link), type, status, std::move(error)};
}

// A link's record with the text its anchor shows and where its check was redirected to.
LinkRecord shown_rec(std::string page, std::string link, tarvilon::LinkKind type,
                     std::optional<int> status, std::string error, std::string text,
                     std::string redirected_to = "", std::uint8_t redirects = 0) {
    LinkRecord record = rec(std::move(page), std::move(link), type, status, std::move(error));
    record.text = std::move(text);
    record.redirected_to = std::move(redirected_to);
    record.redirects = redirects;
    return record;
}

constexpr auto INT = tarvilon::LinkKind::internal;
constexpr auto EXT = tarvilon::LinkKind::external;

struct ResultSet {
    std::vector<LinkRecord> broken, external, internal;
};

// Broken links on several pages, a broken page that is also a working internal link, broken
// records without status (with and without error text), a formula-looking text, and addresses
// that only code-point order sorts right.
ResultSet full_run() {
    ResultSet r;
    r.broken = {
        rec("https://example.com", "https://example.com/missing", INT, 404),
        rec("https://example.com/a", "https://example.com/missing", INT, 404),
        rec("https://example.com/b", "https://example.com/b", INT, 500),
        rec("https://example.com/b", "https://example.com/missing", INT, 404),
        rec("https://example.com/a", "http://down.example.org/x", EXT, std::nullopt, "Таймаут"),
        rec("https://example.com/a", "https://gone.example.net/", EXT, std::nullopt, ""),
        rec("https://example.com/c", "https://example.com/eq", INT, std::nullopt, "=1+1"),
    };
    r.internal = {
        rec("https://example.com", "https://example.com/b", INT, 200),
        rec("https://example.com", "https://example.com/alpha", INT, 200),
        rec("https://example.com", "https://example.com/Zeta", INT, 200),
        rec("https://example.com/a", "https://example.com/alpha", INT, 200),
        rec("https://example.com/a", "http://example.com/plain", INT, 200),
    };
    r.external = {
        rec("https://example.com", "https://ext.example.org/", EXT, 200),
        rec("https://example.com/a", "http://ext.example.org/", EXT, 204),
        rec("https://example.com/a", "https://ext.example.org/", EXT, 200),
    };
    return r;
}

// Records of several sites, as a merged result set would have them.
ResultSet several_sites() {
    ResultSet r;
    r.broken = {
        rec("https://b.example/", "https://b.example/gone", INT, 410, "", "https://b.example"),
        rec("http://a.example/", "https://z.example/x", EXT, 404, "", "http://a.example"),
    };
    r.external = {
        rec("https://c.example/", "https://x.example/", EXT, 200, "", "https://c.example:8443"),
        rec("https://c.example/", "https://x.example/", EXT, 200, "", "https://c.example:8443"),
    };
    r.internal = {
        rec("https://b.example/", "http://a-first.example/", INT, 200, "", "https://b.example"),
        rec("http://a.example/", "http://a.example/z", INT, 200, "", "http://a.example"),
    };
    return r;
}

ResultSet internal_only() {
    ResultSet r;
    r.internal = {rec("https://example.com", "https://example.com/one", INT, 200),
                  rec("https://example.com/one", "https://example.com/two", INT, 301)};
    return r;
}

ResultSet external_only() {
    ResultSet r;
    r.external = {rec("https://example.com", "https://ext.example.org/", EXT, 200)};
    return r;
}

ResultSet with_passwords() {
    const std::string site = "https://user:secret@example.com";
    ResultSet r;
    r.broken = {rec("https://user:secret@example.com/p", "https://bob:hunter2@other.example/x?q=1",
                    EXT, 404, "", site)};
    // Redirected on to an address with a password of its own.
    r.broken[0].redirected_to = "https://carol:swordfish@else.example/y";
    r.broken[0].redirects = 1;
    r.internal = {rec("https://user:secret@example.com/p", "https://anna@example.com/no-password",
                      INT, 200, "", site)};
    return r;
}

// Statuses that are broken for a reason the record's error tells: a bot wall, a rate limit the
// check gave up on; beside a connection failure and plain breakage.
ResultSet reasons() {
    ResultSet r;
    r.broken = {
        rec("https://example.com", "https://wall.example/", EXT, 403,
            std::string(tarvilon::TEXT_BOT_PROTECTION)),
        rec("https://example.com", "https://busy.example/", EXT, 429,
            tarvilon::rate_limit_error_text(30)),
        rec("https://example.com", "https://down.example/", EXT, std::nullopt,
            tarvilon::connection_error_text(tarvilon::ConnectionFault::refused, "")),
        rec("https://example.com", "https://example.com/gone", INT, 404),
    };
    r.internal = {rec("https://example.com", "https://example.com/ok", INT, 200)};
    return r;
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

// Texts at and beyond the cell limit of 32,767 UTF-16 units.
ResultSet long_texts() {
    ResultSet r;
    r.broken = {
        // 40,000 two-byte letters: cut to 32,767 letters.
        rec("https://example.com", "https://example.com/1", INT, std::nullopt, repeat("я", 40000)),
        // "a" and 20,000 characters outside the BMP (two units each): cut to "a" and 16,383.
        rec("https://example.com", "https://example.com/2", INT, std::nullopt,
            "a" + repeat("😀", 20000)),
        // Exactly at the limit: kept whole.
        rec("https://example.com", "https://example.com/3", INT, std::nullopt, repeat("ж", 32767)),
    };
    return r;
}

// U+FFFE and U+FFFF in UTF-8.
const std::string FFFE = "\xEF\xBF\xBE";
const std::string FFFF = "\xEF\xBF\xBF";

// Texts with what XML cannot hold (U+FFFE, U+FFFF) and with literal "_xHHHH_" escapes, some at
// the cell limit.
ResultSet escapes() {
    const auto broken = [](std::string link, std::string error) {
        return rec("https://h.example/", std::move(link), INT, std::nullopt, std::move(error),
                   "https://h.example");
    };
    ResultSet r;
    r.broken = {
        broken("https://h.example/x" + FFFE + "y" + FFFF, "a" + FFFF),
        broken("https://h.example/_x0041_", "_x0041_x0042_"),
        broken("https://h.example/e1", "_x0041" + FFFE + " _xFFFE_ _x0041\x01 __x00e9_"),
        broken("https://h.example/e2", repeat("_x0041_", 5000)),
        broken("https://h.example/e3", repeat("a", 32764) + "_x0041_"),
        broken("https://h.example/e4", repeat("a", 32760) + FFFE + "b"),
    };
    r.external = {rec("https://h.example/", "https://o.example/_x0041_" + FFFE, EXT, 200, "",
                      "https://h.example")};
    return r;
}

// More records than a sheet holds: one more broken address than "Битые ссылки" has rows below
// its header, each on its own address, so "Все ссылки" overflows as well; a few external links
// that sort after them all. Short texts keep the list small in memory.
ResultSet overflow() {
    constexpr const char* site = "http://e.x";
    ResultSet r;
    r.broken.reserve(tarvilon::SHEET_MAX_ROWS);
    for (std::size_t i = 0; i < tarvilon::SHEET_MAX_ROWS; ++i) {
        r.broken.push_back(rec("http://e.x/", std::to_string(i), INT, 404, "", site));
    }
    r.external = {rec("http://e.x/", "~ext1", EXT, 200, "", site),
                  rec("http://e.x/", "~ext2", EXT, 200, "", site),
                  rec("http://e.x/", "~ext1", EXT, 200, "", site)};
    return r;
}

// Texts with bytes that are not UTF-8: a lone byte, a cut sequence, an overlong form, an
// encoded surrogate, a code point beyond U+10FFFF.
ResultSet not_utf8() {
    const std::string site = "https://h.example/\xc3";
    ResultSet r;
    r.broken = {rec(site, "https://h.example/\xff\xfe?q=\xc3", INT, std::nullopt,
                    "a\xc0\xaf"
                    "b\xed\xa0\x80"
                    "c\xf4\x90\x80\x80"
                    "d",
                    site)};
    r.external = {rec(site, "https://o.example/\xe2\x82", EXT, 200, "", site)};
    return r;
}

// Long addresses and texts that wrap to several lines beside short ones that fit in one, each
// row after a long one with a marker a PDF of the sheet can be searched for.
ResultSet wrapping() {
    std::string long_link = "https://example.com/catalog";
    while (long_link.size() < 330) {
        long_link += "/section-" + std::to_string(long_link.size()) + "?item=value";
    }
    long_link.resize(330);
    ResultSet r;
    r.broken = {
        rec("https://example.com/short", long_link, INT, 404),
        rec("https://example.com/after-long", "https://example.com/AFTER-LONG", INT, 404),
        rec("https://example.com/" + repeat("страница/", 12), "https://example.com/CYRILLIC-PAGE",
            INT, std::nullopt, "Строка один\nСтрока два\nСтрока три\nСтрока четыре"),
        rec("https://example.com/after-lines", "https://example.com/AFTER-LINES", INT, 404),
        rec("https://example.com/" + repeat("W", 200), "https://example.com/CAPITALS", INT, 404),
        rec("https://example.com/last", "https://example.com/LAST-ROW", INT, 404),
    };
    return r;
}

// What may and may not become a hyperlink: a hidden password, a host hidden behind user
// information, schemes other than http, a target that needs escapes, an IPv6 host, and an
// address too long for one line of its column.
ResultSet hyperlinks() {
    const auto broken = [&](std::string link) {
        return rec("http://example.com/p", std::move(link), EXT, 404);
    };
    ResultSet r;
    r.broken = {
        broken("https://bob:hunter2@other.example/x?q=1"),
        broken("https://trusted.example@evil.example/"),
        broken("ftp://files.example/a"),
        broken("javascript:alert(1)"),
        broken("HTTP://Upper.example/Case"),
        broken("https://example.com/a b\"<>%zz%41/путь"),
        broken("http://[::1]:8080/v6"),
        broken("https://example.com/" + repeat("long/", 20)),
    };
    return r;
}

// Links whose checks were redirected, with the texts their anchors show: one that ends in a 404
// two hops on, one whose target could not be reached, a broken page's own record (no text, no
// redirect) on the same address as a redirected link's, working links moved on the site and to
// another host; texts with markup characters, a formula look and quotes, one empty.
ResultSet redirects() {
    const std::string s = SITE;
    ResultSet r;
    r.broken = {
        shown_rec(s + "/news", s + "/old", INT, 404, "", "Новости <b>&amp; события</b>",
                  s + "/new/place", 2),
        shown_rec(s + "/news", "https://partner.example/", EXT, std::nullopt, "Ошибка соединения",
                  "Партнёр «Ромашка» & Co", "https://down.partner.example/", 1),
        shown_rec(s + "/news", s + "/plain-missing", INT, 404, "", ""),
        rec(s + "/old", s + "/old", INT, 404),
        shown_rec(s + "/about", s + "/old", INT, 404, "", "старый адрес", s + "/new/place", 2),
    };
    r.external = {
        shown_rec(s + "/news", "http://ext.example.org/a", EXT, 200, "", "=1+1",
                  "https://ext.example.org/a", 1),
        shown_rec(s + "/about", "https://ext.example.org/b", EXT, 200, "", "\"в кавычках\""),
    };
    r.internal = {
        shown_rec(s, s + "/moved", INT, 200, "", "", s + "/moved/", 1),
        shown_rec(s, s + "/news", INT, 200, "", ""),
    };
    return r;
}

// A start address of 5,000 characters: the site of every record and of the run.
const std::string LONG_SITE = [] {
    std::string site = "https://long-host.example/";
    while (site.size() < 5000) site += "section-" + std::to_string(site.size()) + "/";
    site.resize(5000);
    return site;
}();

ResultSet long_site() {
    ResultSet r;
    r.broken = {rec(LONG_SITE + "/p", "https://long-host.example/gone", INT, 404, "", LONG_SITE)};
    return r;
}

// 05.03.2024 14:07:00 to 14:09:05 UTC.
tarvilon::RunFacts facts(tarvilon::RunEnding ending, int pages = 3) {
    tarvilon::RunFacts run;
    run.site = "https://site.example/";
    run.started = std::chrono::system_clock::time_point(BUILT_AT);
    run.ended = *run.started + std::chrono::seconds(125);
    run.pages_visited = pages;
    run.ending = ending;
    if (ending == tarvilon::RunEnding::page_limit) run.page_limit = pages;
    if (ending == tarvilon::RunEnding::failed) run.failure = "Ошибка соединения: хост не найден";
    return run;
}

bool write(const std::string& folder, const char* name, const ResultSet& r, bool now = false,
           const tarvilon::RunFacts& run = facts(tarvilon::RunEnding::completed)) {
    const std::string path = folder + "/" + name;
    const auto error =
        now ? tarvilon::write_report(path, r.broken, r.external, r.internal, run)
            : tarvilon::write_report(path, r.broken, r.external, r.internal, run,
                                     std::chrono::system_clock::time_point(BUILT_AT));
    if (error) std::fprintf(stderr, "%s: %s\n", name, error->c_str());
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "overflow")) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [overflow]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (argc == 3) return write(folder, "overflow.xlsx", overflow()) ? 0 : 1;
    bool ok = write(folder, "full.xlsx", full_run());
    ok = write(folder, "empty.xlsx", {}) && ok;
    ok = write(folder, "several_sites.xlsx", several_sites()) && ok;
    ok = write(folder, "internal_only.xlsx", internal_only()) && ok;
    ok = write(folder, "external_only.xlsx", external_only()) && ok;
    ok = write(folder, "passwords.xlsx", with_passwords()) && ok;
    ok = write(folder, "long_texts.xlsx", long_texts()) && ok;
    ok = write(folder, "escapes.xlsx", escapes()) && ok;
    ok = write(folder, "not_utf8.xlsx", not_utf8()) && ok;
    ok = write(folder, "now.xlsx", external_only(), true) && ok;
    ok = write(folder, "wrapping.xlsx", wrapping()) && ok;
    ok = write(folder, "hyperlinks.xlsx", hyperlinks()) && ok;
    ok = write(folder, "redirects.xlsx", redirects()) && ok;
    using tarvilon::RunEnding;
    ok = write(folder, "run_stopped.xlsx", external_only(), false, facts(RunEnding::stopped, 2)) &&
         ok;
    ok = write(folder, "run_limited.xlsx", external_only(), false,
               facts(RunEnding::page_limit, 500)) &&
         ok;
    ok = write(folder, "run_failed.xlsx", {}, false, facts(RunEnding::failed, 1)) && ok;
    tarvilon::RunFacts long_run = facts(RunEnding::completed);
    long_run.site = LONG_SITE;
    ok = write(folder, "long_site.xlsx", long_site(), false, long_run) && ok;
    ok = write(folder, "reasons.xlsx", reasons()) && ok;
    return ok ? 0 : 1;
}
