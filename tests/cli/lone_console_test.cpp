// When the command holds its console window open: only when that window is its own.
#include "lone_console.h"

#include <gtest/gtest.h>

#include "cli_options.h"

namespace tarvilon {
namespace {

TEST(LoneConsole, OnlyAConsoleOfItsOwnWaitsForEnter) {
    const struct {
        const char* started;
        // The wait needs a first value of exactly 1 and both flags true: 2 or 3 gives false, and
        // so does 1 with either flag off.
        ConsoleFacts facts;
        bool waits;
    } cases[] = {
        {"from Explorer", {1, true, true}, true},
        {"from cmd or PowerShell", {2, true, true}, false},
        {"from a script run by cmd", {3, true, true}, false},
        {"with pipes, no console", {0, false, false}, false},
        {"from Explorer, output redirected", {1, true, false}, false},
        {"from Explorer, input redirected", {1, false, true}, false},
    };
    // EXPECT_EQ lets the later rows run after a mismatch, and the streamed name tells which start
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(console_closes_with_process(c.facts), c.waits) << c.started;
}

TEST(LoneConsole, NoteSaysItIsACommandAndGivesTheUsage) {
    const std::string note = lone_console_note();
    EXPECT_NE(note.find("команда для командной строки"), std::string::npos) << note;
    // The help must appear in the note whole and unaltered; a shortened or re-wrapped copy fails.
    EXPECT_NE(note.find(cli_help()), std::string::npos) << note;
}

}  // namespace
}  // namespace tarvilon
