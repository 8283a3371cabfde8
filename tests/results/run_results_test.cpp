#include "results/run_results.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tarvilon {
namespace {

const LinkKind INTERNAL = LinkKind::internal;
const LinkKind EXTERNAL = LinkKind::external;

std::vector<LinkRecord> records_of(RecordList list) {
    std::vector<LinkRecord> records;
    for (const RecordView r : list) {
        records.push_back({std::string(r.site), std::string(r.page), std::string(r.link), r.kind,
                           r.status, std::string(r.error), std::string(r.text),
                           std::string(r.redirected_to), static_cast<std::uint8_t>(r.redirects)});
    }
    return records;
}

// The records of two runs read back as appended, in order and by list: repeated and changing
// texts, a text that stands in another field of the previous record, empty texts, and no text
// of the first run left in the second. Of working internal records only the first of each
// address is kept (and counted with its repeats); broken and external ones are all kept. Each
// row names the list it belongs to and whether it is kept, written out rather than derived.
TEST(RunResults, RecordsReadBackAsAppended) {
    struct Row {
        LinkRecord record;
        ResultList list;
        bool kept;
    };
    constexpr ResultList BROKEN = ResultList::broken;
    constexpr ResultList EXT = ResultList::external;
    constexpr ResultList INT = ResultList::internal;
    const std::vector<Row> first = {
        {{"https://s/", "https://s/a", "https://s/x", INTERNAL, 200, ""}, INT, true},
        {{"https://s/", "https://s/a", "https://s/x", INTERNAL, 200, ""}, INT, false},
        {{"https://s/", "https://s/a", "https://e/y", EXTERNAL, 200, ""}, EXT, true},
        {{"https://s/", "https://s/a", "https://s/a", INTERNAL, 404, ""}, BROKEN, true},
        {{"https://s/", "https://s/b", "https://e/z", EXTERNAL, std::nullopt, "Таймаут"},
         BROKEN,
         true},
        {{"https://s/", "https://s/b", "https://s/a", INTERNAL, std::nullopt, ""}, BROKEN, true},
        {{"https://s/", "https://s/x", "https://s/b", INTERNAL, 301, ""}, INT, true},
        {{"https://s/", "https://s/x", "https://e/y", EXTERNAL, 200, ""}, EXT, true},
        {{"https://s/", "https://s/b", "https://s/x", INTERNAL, 301, ""}, INT, false},
        {{"https://s/", "https://s/b", "https://s/b", INTERNAL, 200, ""}, INT, false},
        {{"https://s/", "https://s/b", "https://s/a", INTERNAL, 404, ""}, BROKEN, true},
        {{"", "", "", LinkKind::internal, std::nullopt, "Ошибка соединения"}, BROKEN, true},
    };
    const std::vector<Row> second = {
        {{"https://t/", "https://t/", "https://t/q", INTERNAL, 200, ""}, INT, true},
        {{"https://t/", "https://t/", "https://e/y", EXTERNAL, 500, ""}, BROKEN, true},
        {{"https://t/", "https://t/q", "https://s/x", INTERNAL, 200, ""}, INT, true},
        {{"https://t/", "https://t/q", "https://t/q", INTERNAL, 200, ""}, INT, false},
    };
    RunResults results;
    auto check = [&](const std::vector<Row>& rows) {
        std::vector<LinkRecord> broken, external, internal;
        std::size_t internal_occurrences = 0;
        for (const Row& row : rows) {
            EXPECT_EQ(results.append(row.record), row.list) << row.record.link;
            std::vector<LinkRecord>& list = row.list == BROKEN ? broken
                                            : row.list == EXT  ? external
                                                               : internal;
            if (row.list == INT) ++internal_occurrences;
            if (row.kept) list.push_back(row.record);
        }
        EXPECT_EQ(results.broken(), broken);
        EXPECT_EQ(results.external(), external);
        EXPECT_EQ(results.internal(), internal);
        EXPECT_EQ(results.broken_count(), broken.size());
        EXPECT_EQ(results.external_count(), external.size());
        EXPECT_EQ(results.internal_count(), internal_occurrences);
        // Read in place, the same records.
        results.read_lists([&](RecordList b, RecordList e, RecordList i) {
            EXPECT_EQ(records_of(b), broken);
            EXPECT_EQ(records_of(e), external);
            EXPECT_EQ(records_of(i), internal);
        });
    };
    check(first);
    results.clear_lists();
    EXPECT_TRUE(results.broken().empty());
    check(second);
}

// What a link shows and where its check's redirects led read back with each record: the text
// per occurrence, the target once per link for all its records; a broken page's own record on
// the same address carries none. A working internal record keeps no text, which no sheet shows.
TEST(RunResults, TextsAndRedirectTargetsReadBackWithTheirRecords) {
    auto rec = [](std::string page, std::string link, LinkKind kind, std::optional<int> status,
                  std::string text, std::string redirected_to = "", std::uint8_t redirects = 0) {
        LinkRecord r{"https://s/", std::move(page), std::move(link), kind, status, ""};
        r.text = std::move(text);
        r.redirected_to = std::move(redirected_to);
        r.redirects = redirects;
        return r;
    };
    const LinkRecord moved_a =
        rec("https://s/", "https://s/old", INTERNAL, 404, "Новости", "https://s/gone", 2);
    const LinkRecord moved_b =
        rec("https://s/b", "https://s/old", INTERNAL, 404, "ещё раз", "https://s/gone", 2);
    const LinkRecord page = rec("https://s/old", "https://s/old", INTERNAL, 404, "");
    const LinkRecord plain = rec("https://s/b", "https://s/x", INTERNAL, 404, "Новости");
    const LinkRecord external =
        rec("https://s/", "https://e/", EXTERNAL, 200, "Партнёр & Co", "https://e/home", 1);
    const LinkRecord internal =
        rec("https://s/", "https://s/a", INTERNAL, 200, "раздел", "https://s/a/", 1);
    RunResults results;
    for (const LinkRecord& r : {moved_a, page, moved_b, plain, external, internal})
        results.append(r);
    EXPECT_EQ(results.broken(), (std::vector<LinkRecord>{moved_a, page, moved_b, plain}));
    EXPECT_EQ(results.external(), std::vector<LinkRecord>{external});
    LinkRecord internal_kept = internal;
    internal_kept.text.clear();
    EXPECT_EQ(results.internal(), std::vector<LinkRecord>{internal_kept});
    results.read_lists([&](RecordList b, RecordList e, RecordList i) {
        EXPECT_EQ(records_of(b), (std::vector<LinkRecord>{moved_a, page, moved_b, plain}));
        EXPECT_EQ(records_of(e), std::vector<LinkRecord>{external});
        EXPECT_EQ(records_of(i), std::vector<LinkRecord>{internal_kept});
    });
    // A new run has none of them.
    results.clear_lists();
    const LinkRecord again = rec("https://s/", "https://s/old", INTERNAL, 404, "");
    results.append(again);
    EXPECT_EQ(results.broken(), std::vector<LinkRecord>{again});
}

// A worker's append waits while the lists are read in place: the views stay valid for the read.
// How a run ended, as the walk left the flags: a stop counts before a failure, which counts
// before the page limit; a new run forgets the facts of the last one.
// A kept text is the pool's own: it stays in place while more are kept and records appended,
// and a record of the same link reads that very text, not a copy of its own.
TEST(RunResults, KeptTextIsTheOneTheRecordsShare) {
    RunResults results;
    const std::string link = "https://example.org/a/long/enough/address/to/live/on/the/heap";
    const std::string_view kept = results.keep_text(link);
    EXPECT_EQ(kept, link);
    EXPECT_NE(kept.data(), link.data());
    for (int i = 0; i < 1000; ++i) {
        const std::string other = link + "/" + std::to_string(i);
        EXPECT_EQ(results.keep_text(other), other);
    }
    EXPECT_EQ(results.keep_text(link).data(), kept.data());
    results.append({"site", "page", link, EXTERNAL, 200, ""});
    results.read_lists([&](RecordList, RecordList external, RecordList) {
        ASSERT_EQ(external.size(), 1u);
        EXPECT_EQ((*external.begin()).link.data(), kept.data());
    });
    EXPECT_EQ(kept, link);
}

TEST(RunResults, RunFactsTellHowTheRunEnded) {
    using std::chrono::seconds;
    const std::chrono::system_clock::time_point start(seconds(1709647620));
    struct Case {
        const char* name;
        bool stopped;
        std::optional<std::string> failure;
        int limit;  // 0: the page limit was not reached
        RunEnding ending;
    };
    const std::vector<Case> cases = {
        {"completed", false, std::nullopt, 0, RunEnding::completed},
        {"page limit", false, std::nullopt, 500, RunEnding::page_limit},
        {"failed", false, "хост не найден", 0, RunEnding::failed},
        {"stopped", true, std::nullopt, 0, RunEnding::stopped},
        {"stopped after the limit", true, std::nullopt, 500, RunEnding::stopped},
        {"stopped while failing", true, "хост не найден", 0, RunEnding::stopped},
    };
    RunResults results;
    for (const Case& c : cases) {
        results.set_run_started(start);
        EXPECT_EQ(results.run_facts().ended, std::nullopt) << c.name;
        EXPECT_EQ(results.run_facts().page_limit, 0) << c.name;
        results.set_pages_taken(7);
        results.set_start_failure(c.failure);
        if (c.limit) results.set_page_limit_reached(c.limit);
        results.set_run_ended(start + seconds(65), {.stopped = c.stopped});
        const RunFacts facts = results.run_facts();
        EXPECT_EQ(facts.started, start) << c.name;
        EXPECT_EQ(facts.ended, start + seconds(65)) << c.name;
        EXPECT_EQ(facts.pages_visited, 7) << c.name;
        EXPECT_EQ(facts.ending, c.ending) << c.name;
        EXPECT_EQ(facts.failure, c.ending == RunEnding::failed ? c.failure : std::nullopt)
            << c.name;
    }
}

TEST(RunResults, ReadInPlaceHoldsTheLock) {
    RunResults results;
    results.append({"https://s/", "https://s/", "https://s/a", INTERNAL, 200, ""});
    std::atomic<bool> appended{false};
    std::thread worker;
    const std::size_t read = results.read_lists([&](RecordList, RecordList, RecordList internal) {
        worker = std::thread([&] {
            results.append({"https://s/", "https://s/", "https://s/b", INTERNAL, 200, ""});
            appended = true;
        });
        // Time enough for an append that did not wait; a loaded machine can only make the
        // check pass, never fail, when the lock is held.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(appended);
        return internal.size();
    });
    worker.join();
    EXPECT_EQ(read, 1u);
    EXPECT_TRUE(appended);
    EXPECT_EQ(results.internal_count(), 2u);
}

}  // namespace
}  // namespace tarvilon
