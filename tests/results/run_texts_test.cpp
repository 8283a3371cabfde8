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
        std::string_view refusal;
    };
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
        EXPECT_EQ(completion.refusal, c.refusal) << c.name;
        ASSERT_EQ(completion.address.has_value(), c.address.has_value()) << c.name;
        if (!completion.address) continue;
        EXPECT_EQ(completion.address->address, *c.address) << c.name;
        EXPECT_EQ(completion.address->prefixed, c.http_fallback.has_value()) << c.name;
        EXPECT_EQ(completion.address->http_fallback, c.http_fallback) << c.name;
    }
}

TEST(RunTexts, RunEndTellsDoneStoppedOrUnreachable) {
    struct Case {
        const char* name;
        bool stopped;
        std::optional<std::string> start_failure;
        std::size_t links_checked;
        std::vector<std::pair<std::string, LogTag>> lines;
        std::string summary;
        bool unreachable;
    };
    const std::string counts = "  ·  Страниц: 1  ·  Битых: 0  ·  Внешних: 0";
    const std::pair<std::string, LogTag> no_links{"Ссылок для проверки не найдено.", LogTag::warn};
    const std::vector<Case> cases = {
        {"done",
         false,
         std::nullopt,
         3,
         {{"", LogTag::none}, {"Анализ завершён.", LogTag::ok}},
         "Готово" + counts,
         false},
        // Said, or "Готово" alone would pass for a site whose links all work.
        {"done without a link checked",
         false,
         std::nullopt,
         0,
         {{"", LogTag::none}, {"Анализ завершён.", LogTag::ok}, no_links},
         "Готово" + counts,
         false},
        {"stopped",
         true,
         std::nullopt,
         3,
         {{"", LogTag::none}, {"Анализ прерван пользователем.", LogTag::warn}},
         "Остановлено" + counts,
         false},
        // The stop says why nothing more was checked.
        {"stopped before a link was checked",
         true,
         std::nullopt,
         0,
         {{"", LogTag::none}, {"Анализ прерван пользователем.", LogTag::warn}},
         "Остановлено" + counts,
         false},
        {"unreachable",
         false,
         "соединение отклонено (Failed to connect)",
         0,
         {{"", LogTag::none},
          {"Сайт недоступен: соединение отклонено (Failed to connect)", LogTag::broken}},
         "Сайт недоступен  ·  соединение отклонено (Failed to connect)",
         true},
        {"stopped before the start page failed",
         true,
         "Таймаут",
         0,
         {{"", LogTag::none}, {"Анализ прерван пользователем.", LogTag::warn}},
         "Остановлено" + counts,
         false},
    };
    for (const Case& c : cases) {
        RunResults results;
        results.set_run_started(std::chrono::system_clock::now());
        results.set_pages_taken(1);
        for (std::size_t i = 0; i < c.links_checked; ++i) results.count_link_checked();
        results.set_start_failure(c.start_failure);
        results.set_run_ended(std::chrono::system_clock::now(), {.stopped = c.stopped});
        const RunEnd end = run_end(results, ExportHint::shown);
        std::vector<std::pair<std::string, LogTag>> lines;
        for (const ClosingLine& line : end.closing_lines) lines.emplace_back(line.text, line.tag);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(end.summary, c.summary) << c.name;
        EXPECT_EQ(end.unreachable, c.unreachable) << c.name;
        EXPECT_EQ(end.stopped, c.stopped) << c.name;
    }
}

TEST(RunTexts, ProgressLineSaysWhereTheRunIs) {
    EXPECT_EQ(progress_line({12, 500, 140, 35}),
              "Страница 12 из ≤ 500  ·  проверено ссылок 140  ·  в очереди 35");
    EXPECT_EQ(progress_line({1, 3, 0, 0}),
              "Страница 1 из ≤ 3  ·  проверено ссылок 0  ·  в очереди 0");
}

TEST(RunTexts, PageLimitLineCountsPagesInRussian) {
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
    for (int i = 0; i < 3; ++i) results.append({"s", "p", "l", LinkKind::internal, 404, ""});
    results.append({"s", "p", "e", LinkKind::external, 200, ""});
    EXPECT_EQ(summary_line(RunEnding::completed, results),
              "Готово  ·  Страниц: 3  ·  Битых: 3  ·  Внешних: 1");
    EXPECT_EQ(summary_line(RunEnding::stopped, results),
              "Остановлено  ·  Страниц: 3  ·  Битых: 3  ·  Внешних: 1");
}

// One spelling in every text, the locale's decimal point or not.
TEST(RunTexts, SecondsAreWholeOrWithADecimalComma) {
    const std::vector<std::pair<double, std::string>> cases = {
        {2, "2"},           {30, "30"},   {1.5, "1,5"},     {0.25, "0,25"},
        {0.1 + 0.2, "0,3"}, {1.999, "2"}, {12.05, "12,05"}, {0, "0"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(seconds_text(seconds), text) << seconds;
    EXPECT_EQ(no_data_text(1.5), "Нет данных от сервера дольше 1,5 с");
    EXPECT_EQ(no_answer_within_text(6), "Ответ не получен за 6 с");
    EXPECT_EQ(wait_line(2, "http://a/"), "    ⏳ Сервер просит подождать 2 с: http://a/");
}

}  // namespace
}  // namespace tarvilon
