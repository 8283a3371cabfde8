#include "report_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "results/run_results.h"

namespace tarvilon {
namespace {

using Row = std::tuple<std::string, std::string, std::string, std::string, std::string, int>;
using Summary = std::tuple<std::string, std::size_t, std::size_t, std::size_t, std::size_t>;

std::vector<Row> rows_of(const std::vector<AllLinksRow>& rows) {
    std::vector<Row> out;
    for (const AllLinksRow& r : rows) {
        out.emplace_back(r.domain, std::string(r.link), r.server_response, std::string(r.verdict),
                         std::string(r.type), r._ord);
    }
    return out;
}

std::vector<Summary> summary_of(const std::vector<SummaryRow>& rows) {
    std::vector<Summary> out;
    for (const SummaryRow& r : rows) {
        out.emplace_back(r.site, r.broken, r.unique_broken, r.external, r.unique_external);
    }
    return out;
}

// The run's lists keep one working internal record per address; the sheets read from them
// exactly what they read from every occurrence. The cases: an address met on every page, one
// whose later record differs (another status, another page), one that is also a broken page,
// and one with a hidden password.
TEST(ReportRows, SheetsReadTheKeptListsAsEveryOccurrence) {
    const std::string site = "https://me:***~@s/";
    const std::string in(TYPE_INTERNAL);
    const std::string out(TYPE_EXTERNAL);
    std::vector<LinkRecord> occurrences;
    for (const std::string page : {"https://s/", "https://s/a", "https://s/b", "https://s/c"}) {
        occurrences.push_back({site, page, "https://s/menu", in, 200, ""});
        occurrences.push_back(
            {site, page, "https://s/" + page.substr(10), in, page.ends_with("/b") ? 404 : 200, ""});
        occurrences.push_back(
            {site, page, "https://s/moved", in, page.ends_with("/") ? 301 : 200, ""});
        occurrences.push_back({site, page, "https://e/x", out, 200, ""});
        occurrences.push_back({site, page, "https://e/gone", out, std::nullopt, "Таймаут"});
        occurrences.push_back({site, page, "https://me:***~@s/hidden", in, 200, ""});
        occurrences.push_back({site, page, "https://s/menu", in, 200, ""});
    }
    occurrences.push_back({site, "https://s/b", "https://s/b", in, 404, ""});

    std::vector<LinkRecord> broken, external, internal;
    RunResults results;
    for (const LinkRecord& r : occurrences) {
        (r.is_broken() ? broken : r.is_external() ? external : internal).push_back(r);
        results.append(r);
    }
    ASSERT_EQ(results.internal().size(), 6u);  // menu, "", a, moved, hidden, c
    results.read_lists(
        [&](RecordList kept_broken, RecordList kept_external, RecordList kept_internal) {
            EXPECT_EQ(rows_of(collect_all_links(kept_broken, kept_internal, kept_external)),
                      rows_of(collect_all_links(broken, internal, external)));
            EXPECT_EQ(summary_of(summarize_by_site(kept_broken, kept_external)),
                      summary_of(summarize_by_site(broken, external)));
        });
    // The occurrence sheets list these two whole.
    EXPECT_EQ(results.broken(), broken);
    EXPECT_EQ(results.external(), external);
}

}  // namespace
}  // namespace tarvilon
