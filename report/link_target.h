#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Where a hyperlink cell that shows an address may lead.
namespace tarvilon {

// The longest hyperlink target the spreadsheet opens.
inline constexpr std::size_t MAX_LINK_CHARS = 2079;

// The most hyperlinks one sheet of the spreadsheet may hold.
inline constexpr std::size_t SHEET_MAX_LINKS = 65530;

// The most the report puts on one sheet. libxlsxwriter keeps about 0.4 KiB for each hyperlink
// until the file is closed and takes 2.3 KiB more for each of a sheet's while it packs them, so
// 65,530 on a sheet would take 175 MiB; this many keep the report's memory where it was without
// them. A run of 500 pages seldom has more broken links.
inline constexpr std::size_t REPORT_SHEET_LINKS = 2000;
static_assert(REPORT_SHEET_LINKS <= SHEET_MAX_LINKS);

// The target of a hyperlink cell showing the address `shown`, or none when the cell is to stay
// plain text. Only http and https addresses lead anywhere. The user information is left out: a
// hidden password ("***~" and its tag) is no password to send, and "trusted.example@other"
// leads to other, as the target then shows. Whatever a target cannot hold as written (spaces,
// quotes, controls, bytes outside ASCII, a "%" that starts no escape) is percent-encoded, so
// the writer has nothing left to escape. A bracketed IPv6 host gets none, as the writer would
// escape its brackets; nor does a target longer than MAX_LINK_CHARS.
std::optional<std::string> link_target(std::string_view shown);

}  // namespace tarvilon
