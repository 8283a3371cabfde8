/*
 * Checks the plain data behind the report's sheets, without writing a workbook. The first test
 * feeds one set of link records both to RunResults and to three plain vectors, builds the sheet
 * rows from each side and expects them equal. The other two run tables of cases through the
 * duration text and through the rows that tell how a run went. Rows are flattened into tuples or
 * pairs before comparing, so both the order of the rows and each copied field count.
 */
#include "report_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "base/local_time.h"
#include "results/run_results.h"
#include "results/run_texts.h"

namespace tarvilon {
namespace {

using Row =
    std::tuple<std::string, std::string, std::string, std::string, std::string, int, std::string>;
using Summary = std::tuple<std::string, std::size_t, std::size_t, std::size_t, std::size_t>;

// Copies each row into a tuple, which brings equality and readable failure output with it. The
// link, verdict and error become strings of their own, so the result does not depend on the lists
// the rows were read from. The kind is compared by its text.
std::vector<Row> rows_of(const std::vector<AllLinksRow>& rows) {
    std::vector<Row> out;
    for (const AllLinksRow& r : rows) {
        out.emplace_back(r.domain, std::string(r.link), r.server_response, std::string(r.verdict),
                         std::string(kind_text(r.kind)), r._ord, std::string(r.error));
    }
    return out;
}

// Does the same for the per-site counts: the order of sites matters as well as the four numbers.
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
    const LinkKind in = LinkKind::internal;
    const LinkKind out = LinkKind::external;
    std::vector<LinkRecord> occurrences;
    // The element is declared std::string because the body needs substr and ends_with, which the
    // literals in the list do not have.
    for (const std::string page : {"https://s/", "https://s/a", "https://s/b", "https://s/c"}) {
        occurrences.push_back({site, page, "https://s/menu", in, 200, ""});
        occurrences.push_back(
            {site, page, "https://s/" + page.substr(10), in, page.ends_with("/b") ? 404 : 200, ""});
        // The first page's record has 301 and the later three have 200. Both count as working, so
        // the one kept record must serve for records that differ from it.
        occurrences.push_back(
            {site, page, "https://s/moved", in, page.ends_with("/") ? 301 : 200, ""});
        occurrences.push_back({site, page, "https://e/x", out, 200, ""});
        occurrences.push_back({site, page, "https://e/gone", out, std::nullopt, "Таймаут"});
        occurrences.push_back({site, page, "https://me:***~@s/hidden", in, 200, ""});
        occurrences.push_back({site, page, "https://s/menu", in, 200, ""});
    }
    // Equal in every field to the record the loop made for page b. Broken records are not merged,
    // so both stay in the list.
    occurrences.push_back({site, "https://s/b", "https://s/b", in, 404, ""});

    std::vector<LinkRecord> broken, external, internal;
    RunResults results;
    for (const LinkRecord& r : occurrences) {
        (r.is_broken() ? broken : r.is_external() ? external : internal).push_back(r);
        results.append(r);
    }
    // The plain internal vector holds 19 records here: menu 8, moved 4, hidden 4, and one each for
    // "", a and c. Six against 19 shows that the comparison below really runs on a shortened list.
    ASSERT_EQ(results.internal().size(), 6u);  // menu, "", a, moved, hidden, c
    results.read_lists(
        [&](RecordList kept_broken, RecordList kept_external, RecordList kept_internal) {
            // The callback receives broken, external, internal, while collect_all_links takes
            // internal before external. The rows are built and copied inside the callback, because
            // the lists are views that hold for the length of the read.
            EXPECT_EQ(rows_of(collect_all_links(kept_broken, kept_internal, kept_external)),
                      rows_of(collect_all_links(broken, internal, external)));
            // The summary takes no internal list. Its input is six broken records on two addresses
            // and four external records on one, so totals and unique counts have something to
            // differ by.
            EXPECT_EQ(summary_of(summarize_by_site(kept_broken, kept_external)),
                      summary_of(summarize_by_site(broken, external)));
        });
    // The occurrence sheets list these two whole.
    EXPECT_EQ(results.broken(), broken);
    EXPECT_EQ(results.external(), external);
}

TEST(ReportRows, DurationIsToldInHoursMinutesAndSeconds) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // Part seconds are dropped, not rounded: 59999 ms gives 59 s. The largest unit is unpadded and
    // those after it have two digits. Hours do not turn into days: 3600 * 26 + 62 is 26 h, 1 min
    // and 2 s. A negative duration reads like one under a second.
    const std::vector<std::pair<std::chrono::system_clock::duration, std::string>> cases = {
        {milliseconds(0), "менее 1 с"},     {milliseconds(999), "менее 1 с"},
        {milliseconds(-5), "менее 1 с"},    {seconds(1), "1 с"},
        {milliseconds(59999), "59 с"},      {seconds(60), "1 мин 00 с"},
        {seconds(125), "2 мин 05 с"},       {seconds(3599), "59 мин 59 с"},
        {seconds(3600), "1 ч 00 мин 00 с"}, {seconds(3600 * 26 + 62), "26 ч 01 мин 02 с"},
    };
    for (const auto& [duration, text] : cases) EXPECT_EQ(duration_text(duration), text) << text;
}

// The rows below the sites, for each way a run ends; unknown times as a dash. Times are local:
// the test sets no zone, so it compares with the same formatting.
TEST(ReportRows, RunFactsTellWhenTheRunWasAndHowItEnded) {
    const std::chrono::system_clock::time_point start(std::chrono::seconds(1709647620));
    const std::string started = format_local_time(start, "%d.%m.%Y %H:%M:%S");
    const std::string ended =
        format_local_time(start + std::chrono::seconds(125), "%d.%m.%Y %H:%M:%S");
    struct Case {
        RunEnding ending;
        std::size_t broken;
        std::string text;
        // Placed last with a default, so cases without unread pages can omit it. The values 446,
        // 1, 3 and 2 exercise the three Russian noun forms: страниц, страницу, страницы.
        int pages_not_loaded = 0;
    };
    // A run that walked the site and kept no broken record says so: its report is the proof.
    const std::vector<Case> cases = {
        {RunEnding::completed, 2, "Завершена: проверены все найденные страницы"},
        {RunEnding::stopped, 1, "Остановлена пользователем: проверена только часть сайта"},
        {RunEnding::page_limit, 3,
         "Остановлена на пределе страниц (500): остальные страницы сайта не проверены"},
        {RunEnding::failed, 0, "Не удалась: сайт недоступен: соединение отклонено"},
        {RunEnding::broke_off, 0,
         "Не удалась: анализ прерван из-за ошибки программы: соединение отклонено"},
        {RunEnding::completed, 0,
         "Завершена: проверены все найденные страницы; битых ссылок не найдено"},
        {RunEnding::stopped, 0,
         "Остановлена пользователем: проверена только часть сайта; битых ссылок не найдено"},
        {RunEnding::page_limit, 0,
         "Остановлена на пределе страниц (500): остальные страницы сайта не проверены; битых "
         "ссылок не найдено"},
        // Pages that could not be read are told after how the run ended.
        {RunEnding::completed, 1,
         "Завершена: проверены все найденные страницы; не удалось загрузить 446 страниц", 446},
        {RunEnding::stopped, 1,
         "Остановлена пользователем: проверена только часть сайта; не удалось загрузить 1 "
         "страницу",
         1},
        {RunEnding::page_limit, 1,
         "Остановлена на пределе страниц (500): остальные страницы сайта не проверены; не "
         "удалось загрузить 3 страницы",
         3},
        {RunEnding::completed, 0,
         "Завершена: проверены все найденные страницы; не удалось загрузить 2 страницы; битых "
         "ссылок не найдено",
         2},
        // The start page's failure is the whole account.
        {RunEnding::failed, 0, "Не удалась: сайт недоступен: соединение отклонено", 1},
    };
    for (const Case& c : cases) {
        RunFacts run;
        run.site = "https://сайт.example/";
        run.started = start;
        run.ended = start + std::chrono::seconds(125);
        run.pages_visited = 500;
        run.ending = c.ending;
        run.pages_not_loaded = c.pages_not_loaded;
        // The limit is set just for the ending that quotes it, as "(500)" in the expected text.
        run.page_limit = c.ending == RunEnding::page_limit ? 500 : 0;
        // Both endings carry the same failure text; the expected wording before it is what tells
        // them apart.
        if (c.ending == RunEnding::failed || c.ending == RunEnding::broke_off)
            run.failure = "соединение отклонено";
        const std::vector<RunFactRow> rows = run_fact_rows(run, c.broken);
        // Stops the test here on a wrong count, since the checks below index up to rows[5].
        ASSERT_EQ(rows.size(), 6u);
        std::vector<std::pair<std::string, std::string>> texts;
        for (const RunFactRow& row : rows) texts.emplace_back(row.label, row.text);
        EXPECT_EQ(texts,
                  (std::vector<std::pair<std::string, std::string>>{{"Адрес сайта", run.site},
                                                                    {"Начало проверки", started},
                                                                    {"Окончание проверки", ended},
                                                                    {"Длительность", "2 мин 05 с"},
                                                                    {"Просмотрено страниц", ""},
                                                                    {"Итог", c.text}}));
        // The page count travels as a number with an empty text; the other five rows have text and
        // no number.
        EXPECT_EQ(rows[4].number, 500.0);
        for (std::size_t i : {0u, 1u, 2u, 3u, 5u}) EXPECT_EQ(rows[i].number, std::nullopt) << i;
    }
    // Default facts have no address and no times, so the duration cannot be worked out either and
    // also shows a dash. The page count is still a number, zero.
    const std::vector<RunFactRow> unknown = run_fact_rows(RunFacts{}, 0);
    EXPECT_EQ(unknown[0].text, "—");
    EXPECT_EQ(unknown[1].text, "—");
    EXPECT_EQ(unknown[2].text, "—");
    EXPECT_EQ(unknown[3].text, "—");
    EXPECT_EQ(unknown[4].number, 0.0);
    // Nothing was visited, so nothing was found clean.
    EXPECT_EQ(unknown[5].text, "Завершена: проверены все найденные страницы");
}

}  // namespace
}  // namespace tarvilon
