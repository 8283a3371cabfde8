// The terminal shows each log tag in the window log's colour, as a 24-bit colour sequence.
#include <gtest/gtest.h>

#include "terminal_events.h"

namespace tarvilon {
namespace {

TEST(TerminalColours, EachTagInTheWindowsColour) {
    const struct {
        LogTag tag;
        const char* sequence;
    } cases[] = {
        {LogTag::none, ""},
        {LogTag::ok, "\x1b[38;2;22;163;74m"},         // #16a34a
        {LogTag::broken, "\x1b[38;2;220;38;38m"},     // #dc2626
        {LogTag::page, "\x1b[38;2;48;81;180m"},       // #3051b4
        {LogTag::header, "\x1b[1m"},                  // bold in the terminal's own colour
        {LogTag::warn, "\x1b[38;2;180;83;9m"},        // #b45309
        {LogTag::external, "\x1b[38;2;63;166;252m"},  // #3fa6fc
        {LogTag::skip, "\x1b[38;2;156;163;175m"},     // #9ca3af
    };
    for (const auto& c : cases) EXPECT_EQ(ansi_color(c.tag), c.sequence) << tag_name(c.tag);
}

}  // namespace
}  // namespace tarvilon
