#include "run_results.h"

#include <gtest/gtest.h>

namespace tarvilon {
namespace {

const std::string INTERNAL(TYPE_INTERNAL);
const std::string EXTERNAL(TYPE_EXTERNAL);

// The records of two runs read back exactly as appended, in order and by list: repeated and
// changing texts, a text that stands in another field of the previous record, empty texts,
// and no text of the first run left in the second.
TEST(RunResults, RecordsReadBackAsAppended) {
    const std::vector<LinkRecord> first = {
        {"https://s/", "https://s/a", "https://s/x", INTERNAL, 200, ""},
        {"https://s/", "https://s/a", "https://s/x", INTERNAL, 200, ""},
        {"https://s/", "https://s/a", "https://e/y", EXTERNAL, 200, ""},
        {"https://s/", "https://s/a", "https://s/a", INTERNAL, 404, ""},
        {"https://s/", "https://s/b", "https://e/z", EXTERNAL, std::nullopt, "Таймаут"},
        {"https://s/", "https://s/b", "https://s/a", INTERNAL, std::nullopt, ""},
        {"https://s/", "https://s/x", "https://s/b", INTERNAL, 301, ""},
        {"", "", "", "", std::nullopt, "Ошибка соединения"},
    };
    const std::vector<LinkRecord> second = {
        {"https://t/", "https://t/", "https://t/q", INTERNAL, 200, ""},
        {"https://t/", "https://t/", "https://e/y", EXTERNAL, 500, ""},
    };
    RunResults results;
    auto check = [&](const std::vector<LinkRecord>& records) {
        std::vector<LinkRecord> broken, external, internal;
        for (const LinkRecord& r : records) {
            const ResultList which = results.append(r);
            (r.is_broken() ? broken : r.is_external() ? external : internal).push_back(r);
            EXPECT_EQ(which, r.is_broken()     ? ResultList::broken
                             : r.is_external() ? ResultList::external
                                               : ResultList::internal);
        }
        EXPECT_EQ(results.broken(), broken);
        EXPECT_EQ(results.external(), external);
        EXPECT_EQ(results.internal(), internal);
        EXPECT_EQ(results.broken_count(), broken.size());
    };
    check(first);
    results.clear_lists();
    EXPECT_TRUE(results.broken().empty());
    check(second);
}

}  // namespace
}  // namespace tarvilon
