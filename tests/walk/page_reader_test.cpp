// The walk's page reader: pages read on its threads come back in the order they were given,
// with their links or what reading them threw, and each read wakes the walk.
#include "walk/page_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvilon {
namespace {

using std::chrono::milliseconds;

// A read that takes the milliseconds its body names, and gives the body back as its text; a
// body "throw" is read as a page whose reading threw.
PageRead slow_read(std::string body, std::string_view) {
    PageRead read;
    if (body == "throw") {
        read.failure = std::make_exception_ptr(std::runtime_error("нет памяти"));
        return read;
    }
    std::this_thread::sleep_for(milliseconds(std::stoi(body)));
    read.text.text = std::move(body);
    return read;
}

TEST(PageReader, ReadsComeBackInTheOrderGivenThoughLaterOnesEndFirst) {
    std::atomic<int> woken{0};
    PageReader reader(
        4, [&] { ++woken; }, slow_read);
    EXPECT_EQ(reader.threads(), 4u);
    const std::vector<std::string> bodies = {"120", "60", "throw", "0", "30"};
    for (const std::string& body : bodies) reader.read(body, "text/html");
    EXPECT_EQ(reader.pending(), bodies.size());
    EXPECT_EQ(reader.bytes_pending(), 3u + 2u + 5u + 1u + 2u);
    std::vector<std::string> taken;
    std::vector<bool> failed;
    while (std::optional<PageRead> read = reader.take_waiting()) {
        taken.push_back(read->text.text);
        failed.push_back(static_cast<bool>(read->failure));
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"120", "60", "", "0", "30"}));
    EXPECT_EQ(failed, (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(reader.pending(), 0u);
    EXPECT_EQ(reader.bytes_pending(), 0u);
    EXPECT_EQ(woken, 5) << "each read wakes the walk";
    EXPECT_FALSE(reader.take().has_value());
    EXPECT_FALSE(reader.take_waiting().has_value()) << "none left: nothing to wait for";
}

TEST(PageReader, TakeGivesNothingUntilTheOldestReadHasEnded) {
    std::atomic<int> woken{0};
    PageReader reader(
        2, [&] { ++woken; }, slow_read);
    reader.read("500", "text/html");
    reader.read("0", "text/html");
    while (woken < 1) std::this_thread::sleep_for(milliseconds(1));
    EXPECT_FALSE(reader.take().has_value()) << "the second ended, the first not";
    while (woken < 2) std::this_thread::sleep_for(milliseconds(1));
    const std::optional<PageRead> first = reader.take();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->text.text, "500");
    const std::optional<PageRead> second = reader.take();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->text.text, "0");
}

TEST(PageReader, EndingDropsTheReadsNotBegun) {
    std::atomic<int> read{0};
    {
        PageReader reader(
            1, [] {},
            [&](std::string body, std::string_view type) {
                ++read;
                return slow_read(std::move(body), type);
            });
        for (int i = 0; i < 20; ++i) reader.read("50", "text/html");
    }
    EXPECT_LT(read, 20);
}

// The reader's own read: the body decoded as a browser would, its links and their texts.
TEST(PageReader, ReadPageDecodesTheBodyAndGivesItsLinks) {
    PageReader reader(1, [] {});
    reader.read("<base href='/d/'><a href='x'>\xC0\xE1</a><a href=\"/y\">b</a>",
                "text/html; charset=windows-1251");
    const std::optional<PageRead> read = reader.take_waiting();
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->failure);
    EXPECT_EQ(read->text.encoding, "windows-1251");
    EXPECT_EQ(read->links.base_href, "/d/");
    ASSERT_EQ(read->links.hrefs.size(), 2u);
    EXPECT_EQ(read->links.text(0, read->text.text), "Аб");
    EXPECT_EQ(read->links.text(1, read->text.text), "b");
}

}  // namespace
}  // namespace tarvilon
