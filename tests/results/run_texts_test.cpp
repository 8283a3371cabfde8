/*
 * Pins word for word the Russian texts a run shows: progress, closing lines, summary, waits and
 * failure reasons, and also how a typed address is completed or refused. Most tests walk a table
 * of input and expected output, with the row's name or input streamed into the failure message.
 * The tests of a run's end first put a RunResults into the state under test through its setters,
 * then read back what run_end or summary_line makes of it. Expected strings are UTF-8 literals
 * compared exactly, so a changed separator, space or dash fails a test just as a changed word
 * does.
 */
#include "results/run_texts.h"

#include <gtest/gtest.h>

#include "results/run_results.h"

namespace tarvilon {
namespace {

TEST(RunTexts, TypedAddressIsTrimmedAndCompleted) {
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::string> address;
        std::optional<std::string> http_fallback;  // given exactly when "https://" was put in front
        // Empty for an address that is accepted.
        std::string_view refusal;
    };
    // The trimming rows cover tabs, line breaks, the no-break space (C2 A0) and the em space (E2
    // 80 83), so trimming has to know UTF-8 spaces and not only ASCII ones. Input that is nothing
    // but spaces gets the same refusal as empty input.
    const std::vector<Case> cases = {
        {"bare host, spaces",
         "  example.test/a  ",
         "https://example.test/a",
         "http://example.test/a",
         {}},
        {"https kept with spaces", " https://h/ \t", "https://h/", std::nullopt, {}},
        {"http kept", "http://h", "http://h", std::nullopt, {}},
        {"capital scheme", "HTTP://h/", "http://h/", std::nullopt, {}},
        {"mixed-case https", "Https://h/Path", "https://h/Path", std::nullopt, {}},
        {"port, no scheme", "h:8080/a", "https://h:8080/a", "http://h:8080/a", {}},
        {"address in the query",
         "h/?to=http://x",
         "https://h/?to=http://x",
         "http://h/?to=http://x",
         {}},
        {"other scheme", "ftp://h", std::nullopt, std::nullopt, TEXT_HTTP_ONLY},
        {"other scheme, capitals", " FTP://h ", std::nullopt, std::nullopt, TEXT_HTTP_ONLY},
        {"scheme with digits and signs", "svn+ssh://h", std::nullopt, std::nullopt, TEXT_HTTP_ONLY},
        // Any run of slashes or backslashes after http(s), none too, is read as "//".
        {"no slashes", "http:h", "http://h", std::nullopt, {}},
        {"one slash", "http:/h/a", "http://h/a", std::nullopt, {}},
        {"three slashes", "HTTPS:///h", "https://h", std::nullopt, {}},
        {"backslashes", "https:\\\\h\\a", "https://h\\a", std::nullopt, {}},
        {"host named like a scheme, port",
         "https-h:8080",
         "https://https-h:8080",
         "http://https-h:8080",
         {}},
        {"line breaks", "\nh\n", "https://h", "http://h", {}},
        {"no-break space", "\xc2\xa0h\xe2\x80\x83", "https://h", "http://h", {}},
        {"blank", " \t ", std::nullopt, std::nullopt, TEXT_NO_URL},
        {"empty", "", std::nullopt, std::nullopt, TEXT_NO_URL},
    };
    for (const Case& c : cases) {
        const AddressCompletion completion = complete_address(c.typed);
        // Compared before the early continue below, so that it is checked for refused and accepted
        // rows alike.
        EXPECT_EQ(completion.refusal, c.refusal) << c.name;
        // An ASSERT and not an EXPECT: further down both optionals are dereferenced, which is
        // undefined when only one of them holds a value. A mismatch here therefore ends the whole
        // test, and the rows after it are not run.
        ASSERT_EQ(completion.address.has_value(), c.address.has_value()) << c.name;
        if (!completion.address) continue;
        EXPECT_EQ(completion.address->address, *c.address) << c.name;
        EXPECT_EQ(completion.address->prefixed, c.http_fallback.has_value()) << c.name;
        EXPECT_EQ(completion.address->http_fallback, c.http_fallback) << c.name;
    }
}

// The rows fix which ending wins when several facts hold at once. A stop beats a start failure:
// the last row has both, and expects the stopped texts and unreachable false. An unreachable site
// gets neither the counts nor the export hint, though one page was taken.
TEST(RunTexts, RunEndTellsDoneStoppedOrUnreachable) {
    struct Case {
        const char* name;
        bool stopped;
        std::optional<std::string> start_failure;
        std::size_t links_checked;
        // The complete list in order, beginning with an empty untagged line that sets the ending
        // apart from what was logged before.
        std::vector<std::pair<std::string, LogTag>> lines;
        std::string summary;
        bool unreachable;
        int pages = 1;
        // Every run that visited a page can be saved, a clean one too: it proves the site clean.
        bool exportable = true;
    };
    // Holds for rows that keep the default of one page. The row with no pages has to spell out its
    // own summary.
    const std::string counts = "  ·  Страниц: 1  ·  Битых: 0  ·  Внешних: 0";
    // Expected only when a completed run checked no link; a stopped run with none goes without it.
    const std::pair<std::string, LogTag> no_links{"Ссылок для проверки не найдено.", LogTag::warn};
    const std::pair<std::string, LogTag> hint{"Нажмите «Выгрузить в Excel» для сохранения отчёта.",
                                              LogTag::warn};
    // The hint goes together with exportable: rows that expect it have a page to save, and the two
    // rows with exportable false, no page taken and site unreachable, leave it out.
    const std::vector<Case> cases = {
        {"done",
         false,
         std::nullopt,
         3,
         {{"", LogTag::none}, {"Анализ завершён.", LogTag::ok}, hint},
         "Готово" + counts,
         false},
        // Said, or "Готово" alone would pass for a site whose links all work.
        {"done without a link checked",
         false,
         std::nullopt,
         0,
         {{"", LogTag::none}, {"Анализ завершён.", LogTag::ok}, no_links, hint},
         "Готово" + counts,
         false},
        {"stopped",
         true,
         std::nullopt,
         3,
         {{"", LogTag::none}, {"Анализ прерван пользователем.", LogTag::warn}, hint},
         "Остановлено" + counts,
         false},
        // The stop says why nothing more was checked.
        {"stopped before a link was checked",
         true,
         std::nullopt,
         0,
         {{"", LogTag::none}, {"Анализ прерван пользователем.", LogTag::warn}, hint},
         "Остановлено" + counts,
         false},
        {"stopped before a page was taken",
         true,
         std::nullopt,
         0,
         {{"", LogTag::none}, {"Анализ прерван пользователем.", LogTag::warn}},
         "Остановлено  ·  Страниц: 0  ·  Битых: 0  ·  Внешних: 0",
         false,
         0,
         false},
        {"unreachable",
         false,
         "соединение отклонено (Failed to connect)",
         0,
         {{"", LogTag::none},
          {"Сайт недоступен: соединение отклонено (Failed to connect)", LogTag::broken}},
         "Сайт недоступен  ·  соединение отклонено (Failed to connect)",
         true,
         1,
         false},
        {"stopped before the start page failed",
         true,
         "Таймаут",
         0,
         {{"", LogTag::none}, {"Анализ прерван пользователем.", LogTag::warn}, hint},
         "Остановлено" + counts,
         false},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so no count or failure carries over from the row before.
        RunResults results;
        results.set_run_started(std::chrono::system_clock::now());
        results.set_pages_taken(c.pages);
        // The counter goes up by one a call, so a row's number is reached by repeating the call.
        for (std::size_t i = 0; i < c.links_checked; ++i) results.count_link_checked();
        // Set for each row; nullopt stands for a start page that did not fail.
        results.set_start_failure(c.start_failure);
        results.set_run_ended(std::chrono::system_clock::now(), {.stopped = c.stopped});
        const RunEnd end = run_end(results, ExportHint::shown);
        // Copied into pairs so that texts, tags, order and number of lines are all checked by one
        // comparison.
        std::vector<std::pair<std::string, LogTag>> lines;
        for (const ClosingLine& line : end.closing_lines) lines.emplace_back(line.text, line.tag);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(end.summary, c.summary) << c.name;
        EXPECT_EQ(end.unreachable, c.unreachable) << c.name;
        EXPECT_EQ(end.stopped, c.stopped) << c.name;
        EXPECT_EQ(end.exportable, c.exportable) << c.name;
        // No record was appended in any row, so there is nothing to find, not even for the
        // unreachable site.
        EXPECT_FALSE(end.has_findings) << c.name;
        // The command writes its report itself: no hint.
        const RunEnd command = run_end(results, ExportHint::left_out);
        // Looking at the last line is enough, because the hint comes last wherever the table
        // expects it. back() needs a line to be there, and each row expects at least the empty
        // one.
        EXPECT_NE(command.closing_lines.back().text, TEXT_EXPORT_HINT) << c.name;
    }
}

// The four numbers are the current page, the page limit, the links checked and the pages queued.
// Zeros are written out, not left out.
TEST(RunTexts, ProgressLineSaysWhereTheRunIs) {
    EXPECT_EQ(progress_line({12, 500, 140, 35}),
              "Страница 12, предел 500  ·  проверено ссылок 140  ·  страниц в очереди 35");
    EXPECT_EQ(progress_line({1, 3, 0, 0}),
              "Страница 1, предел 3  ·  проверено ссылок 0  ·  страниц в очереди 0");
}

// The time since the start as a running clock, and the request under way named once it has
// waited LONG_WAIT.
TEST(RunTexts, ProgressTextTellsTheTimeAndTheWait) {
    using namespace std::chrono_literals;
    // Read once and handed to progress_text, with each wait counted back from it. The waits are
    // therefore exact, and a slow machine cannot push the 1999 ms row over the threshold.
    const auto now = std::chrono::steady_clock::now();
    // The part that stays in both forms of the line; the counts in the next string are dropped
    // once a wait is shown.
    const std::string page = "Страница 1, предел 500";
    const std::string where = page + "  ·  проверено ссылок 7  ·  страниц в очереди 3";
    struct Case {
        std::chrono::steady_clock::duration elapsed;
        std::string waiting_for;
        std::chrono::steady_clock::duration waited;
        std::string line;
        std::string address;
    };
    // Times are cut to whole seconds, not rounded: 59.999 s shows 0:59 and a wait of 30.5 s shows
    // 30. Hours appear only when there are some: 3600 + 62 s gives 1:01:02, while 65 s gives 1:05.
    // The wait begins to show at exactly 2 s; at 1999 ms the counts are still there and the
    // address is empty.
    const std::vector<Case> cases = {
        {0s, "", 0s, where + "  ·  прошло 0:00", ""},
        {59s + 999ms, "", 0s, where + "  ·  прошло 0:59", ""},
        {65s, "http://h/a", 1999ms, where + "  ·  прошло 1:05", ""},
        // The counts stand still meanwhile: the address takes their room.
        {65s, "http://h/a", 2s, page + "  ·  прошло 1:05  ·  жду ответа 2 с: ", "http://h/a"},
        {3600s + 62s, "http://h/путь", 30s + 500ms,
         page + "  ·  прошло 1:01:02  ·  жду ответа 30 с: ", "http://h/путь"},
        {10h, "", 0s, where + "  ·  прошло 10:00:00", ""},
    };
    for (const Case& c : cases) {
        CrawlProgress progress{1, 500, 7, 3};
        progress.waiting_for = c.waiting_for;
        progress.waiting_since = now - c.waited;
        // The address comes back apart from the line, which ends in "жду ответа 2 с: " with
        // nothing after it.
        const ProgressText text = progress_text(progress, c.elapsed, now);
        EXPECT_EQ(text.line, c.line) << c.line;
        EXPECT_EQ(text.address, c.address) << c.line;
    }
}

// Reaching the limit adds to the "Готово" of a completed run and does not replace the counts.
TEST(RunTexts, SummarySaysThePageLimitWasReached) {
    RunResults results;
    results.set_run_started(std::chrono::system_clock::now());
    results.set_pages_taken(500);
    results.set_page_limit_reached(500);
    results.set_run_ended(std::chrono::system_clock::now(), {});
    EXPECT_EQ(run_end(results, ExportHint::shown).summary,
              "Готово, достигнут предел: 500 страниц  ·  Страниц: 500  ·  Битых: 0  ·  Внешних: 0");
    // A stop before the end says that instead.
    results.set_run_ended(std::chrono::system_clock::now(), {.stopped = true});
    // The same results are ended a second time. The limit is still recorded in them, so this shows
    // that the stop hides it.
    EXPECT_EQ(run_end(results, ExportHint::shown).summary,
              "Остановлено  ·  Страниц: 500  ·  Битых: 0  ·  Внешних: 0");
}

TEST(RunTexts, PageLimitLineCountsPagesInRussian) {
    // The noun follows the last two digits: 1, 21 and 101 take "страница", 2, 4 and 22 take
    // "страницы", 5 and 500 take "страниц". The rows 11, 12, 14 and 111 are there because the last
    // digit alone would choose the wrong form for them.
    const std::vector<std::pair<int, std::string>> cases = {
        {500, "500 страниц"}, {1, "1 страница"},   {2, "2 страницы"},     {4, "4 страницы"},
        {5, "5 страниц"},     {11, "11 страниц"},  {12, "12 страниц"},    {14, "14 страниц"},
        {21, "21 страница"},  {22, "22 страницы"}, {101, "101 страница"}, {111, "111 страниц"},
    };
    for (const auto& [pages, counted] : cases)
        EXPECT_EQ(page_limit_line(pages),
                  "Достигнут предел: " + counted + "; остальные страницы не проверены")
            << pages;
}

TEST(RunTexts, PagesNotLoadedAreCountedInRussian) {
    // The noun is the object here, so 1, 21 and 1001 take "страницу" where the limit line has
    // "страница"; the other forms are the same. 1001 ends in 01 and counts as 1, while 111 ends in
    // 11 and does not.
    const std::vector<std::pair<long long, std::string>> cases = {
        {1, "1 страницу"},    {2, "2 страницы"},    {4, "4 страницы"},       {5, "5 страниц"},
        {11, "11 страниц"},   {12, "12 страниц"},   {21, "21 страницу"},     {22, "22 страницы"},
        {111, "111 страниц"}, {446, "446 страниц"}, {1001, "1001 страницу"},
    };
    for (const auto& [pages, counted] : cases)
        EXPECT_EQ(pages_not_loaded_text(pages), "не удалось загрузить " + counted) << pages;
}

TEST(RunTexts, SummaryCountsRecords) {
    RunResults results;
    results.set_pages_taken(3);
    // Three equal records count as three broken links: the summary counts records, not different
    // addresses.
    for (int i = 0; i < 3; ++i) results.append({"s", "p", "l", LinkKind::internal, 404, ""});
    // A working external link raises the external count and leaves the broken one alone.
    results.append({"s", "p", "e", LinkKind::external, 200, ""});
    // summary_line is given the ending directly, so this test needs no start or end time in the
    // results.
    EXPECT_EQ(summary_line(RunEnding::completed, results),
              "Готово  ·  Страниц: 3  ·  Битых: 3  ·  Внешних: 1");
    EXPECT_EQ(summary_line(RunEnding::stopped, results),
              "Остановлено  ·  Страниц: 3  ·  Битых: 3  ·  Внешних: 1");
}

// One spelling in every text, the locale's decimal point or not.
TEST(RunTexts, SecondsAreWholeOrWithADecimalComma) {
    // Rounded to two decimals, then freed of closing zeros: 1.999 becomes 2,00 and so "2", and 0.1
    // + 0.2, a little above 0.3 in binary, becomes "0,3". A zero inside stays, as in "12,05".
    const std::vector<std::pair<double, std::string>> cases = {
        {2, "2"},           {30, "30"},   {1.5, "1,5"},     {0.25, "0,25"},
        {0.1 + 0.2, "0,3"}, {1.999, "2"}, {12.05, "12,05"}, {0, "0"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(seconds_text(seconds), text) << seconds;
    EXPECT_EQ(no_data_text(1.5), "нет данных от сервера дольше 1,5 с");
    EXPECT_EQ(no_answer_within_text(6), "ответ не получен за 6 с");
    EXPECT_EQ(wait_line(2, "http://a/"), "    ⏳ Сервер просит подождать 2 с: http://a/");
}

// A page's reason follows "Не удалось загрузить: " in lower case; a link's error is the same
// words begun with a capital, whatever the first letter.
TEST(RunTexts, LinkErrorsBeginWithACapitalPageReasonsDoNot) {
    // Cyrillic letters take two bytes in UTF-8, and the capital may change both: "я" is D1 8F and
    // "Я" is D0 AF, while "н" to "Н" changes only the second. The lone D0 is half a letter and has
    // to come back as it is, without a read past the end. Digits, capitals and empty text stay
    // unchanged too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"нет данных", "Нет данных"},
        {"перенаправление", "Перенаправление"},
        {"ёлка", "Ёлка"},
        {"яма", "Яма"},
        {"address", "Address"},
        {"Protocol", "Protocol"},
        {"Ошибка", "Ошибка"},
        {"", ""},
        {"1 строка", "1 строка"},
        {"\xD0", "\xD0"},
    };
    for (const auto& [reason, error] : cases) EXPECT_EQ(link_error_text(reason), error) << reason;
    // A reason that already began with a capital would come back unchanged, so a difference proves
    // that each of these begins with a small letter and fits after "Не удалось загрузить: ".
    for (const std::string& reason :
         {no_data_text(2), no_answer_within_text(6), body_too_large_text(32),
          refused_address_text("http://h/"), header_line_too_long_text(100),
          request_too_long_text(3), client_failure_reason(ClientFault::unknown, "x"),
          std::string(TEXT_NO_SESSION)})
        EXPECT_NE(reason, link_error_text(reason)) << reason;
    EXPECT_EQ(page_load_failed_line(no_data_text(2)),
              "    ✗ Не удалось загрузить: нет данных от сервера дольше 2 с");
    // The client library's own words are kept in brackets after the Russian reason.
    EXPECT_EQ(client_failure_reason(ClientFault::bad_answer, "Nul byte in header"),
              "ответ сервера нарушает протокол HTTP (Nul byte in header)");
    EXPECT_EQ(TEXT_HTTP_ONLY, "Проверяются только сайты http и https.");
}

}  // namespace
}  // namespace tarvilon
