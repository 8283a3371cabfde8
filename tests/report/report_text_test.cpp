#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <random>
#include <regex>
#include <string>

#include "cell_text.h"
#include "report_rows.h"

namespace tarvilon {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

// U+FFFE and U+FFFF in UTF-8.
const std::string FFFE = "\xEF\xBF\xBE";
const std::string FFFF = "\xEF\xBF\xBF";

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

TEST(FitCellText, CutsAtTheCellLimitInUtf16Units) {
    const std::size_t max = MAX_CELL_CHARS;
    const TextCase cases[] = {
        {"", ""},
        {repeat("a", max), repeat("a", max)},
        {repeat("a", max + 1), repeat("a", max)},
        {repeat("я", max + 5), repeat("я", max)},  // two bytes, one unit
        {repeat("€", max + 5), repeat("€", max)},  // three bytes, one unit
        {"a" + repeat("😀", 20000), "a" + repeat("😀", (max - 1) / 2)},
        // A character of two units that would straddle the limit is left out whole.
        {repeat("a", max - 1) + "😀", repeat("a", max - 1)},
        {repeat("a", max - 2) + "😀", repeat("a", max - 2) + "😀"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_cell_text(c.input), c.expected) << "input of " << c.input.size() << " bytes";
    }
}

TEST(StoredCellText, EscapesWhatXmlCannotHoldAndWhatWouldReadAsAnEscape) {
    const TextCase cases[] = {
        {"", ""},
        {"https://h.example/a_b_x", "https://h.example/a_b_x"},
        {FFFE, "_xFFFE_"},
        {"a" + FFFF + "b", "a_xFFFF_b"},
        {"https://h.example/_x0041_", "https://h.example/_x005F_x0041_"},
        {"_x00e9_", "_x005F_x00e9_"},
        {"__x0041_", "__x005F_x0041_"},
        // The closing "_" of one can open the next: each is escaped.
        {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},
        {"_xFFFE_", "_x005F_xFFFE_"},
        // Followed by a character that is itself written as an escape.
        {"_x0041" + FFFE, "_x005F_x0041_xFFFE_"},
        {"_x0041\x01", "_x005F_x0041\x01"},  // libxlsxwriter writes the control as _x0001_
        {FFFE + "_x0041_", "_xFFFE__x005F_x0041_"},
        // Not an escape: left alone.
        {"_x004", "_x004"},
        {"_x0041", "_x0041"},
        {"_x004G_", "_x004G_"},
        {"_X0041_", "_X0041_"},
        {"_x0041a", "_x0041a"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFD is an ordinary character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stored_cell_text(c.input), c.expected) << c.input;
    }
}

TEST(StoredCellText, CutsTheShownTextAndNeverAnEscape) {
    const std::size_t max = MAX_CELL_CHARS;
    const TextCase cases[] = {
        {repeat("a", max + 1), repeat("a", max)},
        // The cell limit falls inside "_x0041_": the cut text holds no escape.
        {repeat("a", max - 3) + "_x0041_", repeat("a", max - 3) + "_x0"},
        // Each "_x0041_" is stored in 13 characters: 2,520 of them and a "_" make 32,761.
        {repeat("_x0041_", 5000), repeat("_x005F_x0041_", 2520) + "_"},
        // A non-character's escape that fits exactly, and one that would pass the limit.
        {repeat("a", max - 7) + FFFE + "b", repeat("a", max - 7) + "_xFFFE_"},
        {repeat("a", max - 6) + FFFF, repeat("a", max - 6)},
    };
    for (const auto& c : cases) {
        const std::string stored = stored_cell_text(c.input);
        EXPECT_EQ(stored, c.expected) << "input of " << c.input.size() << " bytes";
        EXPECT_LE(stored.size(), MAX_STORED_CHARS);  // all ASCII here: bytes are characters
    }
}

// One buffer reused from cell to cell, as the workbook writes them: each text comes out as it
// does alone, after a longer or a shorter one, stored as it stands or escaped.
TEST(StoredCellText, ReusedBufferHoldsOnlyTheLatestText) {
    const std::size_t max = MAX_CELL_CHARS;
    const std::string texts[] = {
        repeat("a", max + 1),
        "https://h.example/p",
        "_x0041_",
        "",
        "a" + FFFF + "b",
        "\xFF\xFE"
        "bad",
        repeat("a", max),
        "\x01ctl",
        "404",
        repeat("я", max + 5),
        "_x0041",
        "Ошибка соединения",
    };
    std::string buffer;
    for (const auto& text : texts) {
        store_cell_text(text, buffer);
        EXPECT_EQ(buffer, stored_cell_text(text)) << "input of " << text.size() << " bytes";
    }
    for (auto it = std::rbegin(texts); it != std::rend(texts); ++it) {
        store_cell_text(*it, buffer);
        EXPECT_EQ(buffer, stored_cell_text(*it)) << "input of " << it->size() << " bytes";
    }
}

// What a reader shows for a stored text: the controls libxlsxwriter escapes, then the escapes
// decoded left to right, as the spreadsheet and openpyxl decode them.
std::string shown_by_reader(const std::string& stored) {
    std::string written;
    for (const char c : stored) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x01 && byte < 0x20 && c != '\t' && c != '\n') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "_x%04X_", byte);
            written += escape;
        } else {
            written += c;
        }
    }
    static const std::regex escape("_x([0-9A-Fa-f]{4})_");
    std::string shown;
    auto rest = written.cbegin();
    for (std::sregex_iterator it(written.cbegin(), written.cend(), escape), end; it != end; ++it) {
        shown.append(rest, (*it)[0].first);
        const unsigned long code = std::stoul((*it)[1].str(), nullptr, 16);
        if (code < 0x80) {
            shown += static_cast<char>(code);
        } else if (code < 0x800) {
            shown += static_cast<char>(0xC0 | (code >> 6));
            shown += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            shown += static_cast<char>(0xE0 | (code >> 12));
            shown += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            shown += static_cast<char>(0x80 | (code & 0x3F));
        }
        rest = (*it)[0].second;
    }
    shown.append(rest, written.cend());
    return shown;
}

TEST(StoredCellText, ReadersShowTheOriginalText) {
    const std::string pieces[] = {"_",    "x",  "0",  "4",  "A",       "f", "a",
                                  "\x01", "\t", FFFE, FFFF, "_x0041_", "я"};
    std::mt19937 random(20240305);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
        const std::string stored = stored_cell_text(text);
        ASSERT_EQ(shown_by_reader(stored), text) << "stored as " << stored;
        ASSERT_EQ(stored.find(FFFE), std::string::npos) << text;
        ASSERT_EQ(stored.find(FFFF), std::string::npos) << text;
    }
}

// Rows below the header rows fill the sheet to its last row; one more and the last row becomes
// the note, so one row fewer is shown and two are left out.
TEST(FitOnSheet, FillsTheSheetOrEndsInANote) {
    struct Case {
        std::size_t total, header_rows, shown, left_out;
    };
    const std::size_t max = SHEET_MAX_ROWS;
    for (const Case& c : {Case{0, 1, 0, 0}, Case{max - 1, 1, max - 1, 0}, Case{max, 1, max - 2, 2},
                          Case{max + 10, 1, max - 2, 12}, Case{max - 2, 2, max - 2, 0},
                          Case{max - 1, 2, max - 3, 2}}) {
        const SheetFit fit = fit_on_sheet(c.total, c.header_rows);
        EXPECT_EQ(fit.shown, c.shown) << c.total << " below " << c.header_rows;
        EXPECT_EQ(fit.left_out, c.left_out) << c.total << " below " << c.header_rows;
        EXPECT_EQ(fit.shown + fit.left_out, c.total);
    }
    EXPECT_EQ(left_out_note(12), "Не показано строк: 12 — лист вмещает не более 1048576 строк");
}

}  // namespace
}  // namespace tarvilon
