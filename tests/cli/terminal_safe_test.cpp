// What a line from a site becomes before it reaches the terminal.
#include <gtest/gtest.h>

#include <string>

#include "terminal_events.h"

namespace tarvilon {
namespace {

TEST(TerminalSafe, EscapesWhatTheTerminalWouldActOn) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"https://h/a b?c=d", "https://h/a b?c=d"},
        {"    ✗ [Внутренняя] [404] https://h/путь", "    ✗ [Внутренняя] [404] https://h/путь"},
        // C0 controls and DEL, also between plain runs.
        {"a\x1b[31mb\x7f", "a\\x1B[31mb\\x7F"},
        {"\t\n", "\\x09\\x0A"},
        // C1 controls and the bidirectional controls, U+061C the lowest of them.
        {"x\xc2\x85y\xc2\x9f", "x\\u0085y\\u009F"},
        {"\xd8\x9c\xe2\x80\x8e\xe2\x80\xaeq\xe2\x81\xa9", "\\u061C\\u200E\\u202Eq\\u2069"},
        {"\xd8\x9b\xe2\x80\x8d", "\xd8\x9b\xe2\x80\x8d"},  // their neighbours are kept
        // Two-byte letters around them, and ones cut short or followed by a stray byte.
        {"я\xc2\x85ю\xd8\x9cß", "я\\u0085ю\\u061Cß"},
        {"ж\xd0", "ж\\xD0"},
        {"\xd0ж\xd0\xd0", "\\xD0ж\\xD0\\xD0"},
        {"ж\xd0\x41", "ж\\xD0A"},
        // Bytes that are not UTF-8, each escaped.
        {"a\xff\xfe"
         "b",
         "a\\xFF\\xFEb"},
        {"\xe2\x82", "\\xE2\\x82"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
    };
    for (const auto& [text, safe] : cases) EXPECT_EQ(terminal_safe(text), safe) << text;
}

}  // namespace
}  // namespace tarvilon
