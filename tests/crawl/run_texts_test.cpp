/*
 * Tests the address made from typed text, and the closing lines and summary made from a run's
 * results. No crawl takes place: the tests fill a RunResults by hand, through its fields,
 * set_start_failure and append, then compare the texts built from it. Expected texts are spelt out
 * in full, so a change of wording or spacing has to be made here too.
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
        bool prefixed;
    };
    const std::vector<Case> cases = {
        {"bare host, spaces", "  example.test/a  ", "https://example.test/a", true},
        {"https kept with spaces", " https://h/ \t", "https://h/", false},
        {"http kept", "http://h", "http://h", false},
        {"capital scheme", "HTTP://h/", "https://HTTP://h/", true},
        {"mixed-case https", "Https://h", "https://Https://h", true},
        {"other scheme", "ftp://h", "https://ftp://h", true},
        {"no slashes", "http:h", "https://http:h", true},
        {"line breaks", "\nh\n", "https://h", true},
        {"no-break space", "\xc2\xa0h\xe2\x80\x83", "https://h", true},
        {"blank", " \t ", std::nullopt, false},
        {"empty", "", std::nullopt, false},
    };
    for (const Case& c : cases) {
        std::optional<CompletedAddress> completed = complete_address(c.typed);
        // ASSERT_EQ leaves the test on a mismatch, so the dereferences below are reached only when
        // both sides hold an address.
        ASSERT_EQ(completed.has_value(), c.address.has_value()) << c.name;
        if (!completed) continue;
        EXPECT_EQ(completed->address, *c.address) << c.name;
        EXPECT_EQ(completed->prefixed, c.prefixed) << c.name;
    }
}

TEST(RunTexts, RunEndTellsDoneStoppedOrUnreachable) {
    struct Case {
        const char* name;
        bool stopped;
        std::optional<std::string> start_failure;
        std::vector<std::pair<std::string, LogTag>> lines;
        std::string summary;
        bool unreachable;
    };
    const std::string counts = "  ·  Страниц: 1  ·  Битых: 0  ·  Внешних: 0";
    // A stop outranks a start failure: the last case has both, yet it reads as stopped, keeps the
    // counts and is not unreachable.
    const std::vector<Case> cases = {
        {"done",
         false,
         std::nullopt,
         {{"", LogTag::none}, {"Анализ завершён.", LogTag::ok}},
         "Готово" + counts,
         false},
        {"stopped",
         true,
         std::nullopt,
         {{"", LogTag::none}, {"Анализ прерван пользователем.", LogTag::warn}},
         "Остановлено" + counts,
         false},
        {"unreachable",
         false,
         "соединение отклонено (Failed to connect)",
         {{"", LogTag::none},
          {"Сайт недоступен: соединение отклонено (Failed to connect)", LogTag::broken}},
         "Сайт недоступен  ·  соединение отклонено (Failed to connect)",
         true},
        {"stopped before the start page failed",
         true,
         "Таймаут",
         {{"", LogTag::none}, {"Анализ прерван пользователем.", LogTag::warn}},
         "Остановлено" + counts,
         false},
    };
    for (const Case& c : cases) {
        RunResults results;
        results._pages_count = 1;
        results._stop_flag = c.stopped;
        results.set_start_failure(c.start_failure);
        const RunEnd end = run_end(results, true);
        std::vector<std::pair<std::string, LogTag>> lines;
        for (const ClosingLine& line : end.closing_lines) lines.emplace_back(line.text, line.tag);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(end.summary, c.summary) << c.name;
        EXPECT_EQ(end.unreachable, c.unreachable) << c.name;
        EXPECT_EQ(end.stopped, c.stopped) << c.name;
    }
}

TEST(RunTexts, SummaryCountsRecords) {
    RunResults results;
    results._pages_count = 3;
    // Equal records are counted one by one, so three 404s make 3 broken links, while the page
    // count is just the 3 set above.
    for (int i = 0; i < 3; ++i) results.append({"s", "p", "l", "Внутренняя", 404, ""});
    results.append({"s", "p", "e", "Внешняя", 200, ""});
    EXPECT_EQ(summary_line(false, results), "Готово  ·  Страниц: 3  ·  Битых: 3  ·  Внешних: 1");
    // The opening word follows the argument; the counts stay as they were.
    EXPECT_EQ(summary_line(true, results),
              "Остановлено  ·  Страниц: 3  ·  Битых: 3  ·  Внешних: 1");
}

}  // namespace
}  // namespace tarvilon
