// The report's cell texts on arbitrary bytes, and the workbook written from them.
// The input: a mode byte, then fields separated by 0x1E, taken four at a time as the site,
// page, link and error of a record (at most MAX_RECORDS). The mode picks each record's status
// and type, and whether the last field is repeated past a cell's limit, since the fuzzer's
// inputs are much shorter than that.
// A hyperlink target must be printable ASCII with nothing left for the writer to escape, an http
// or https address without user information, within the spreadsheet's length, and stable.
// Every text must come out as well-formed UTF-8 that a reader decodes back to a leading part of
// the original, cut at a character boundary and within the cell limit; the hidden-password form
// must be stable; the real writer must accept the records and leave exactly the report behind.
// Under the sanitizers a workbook write takes about 5 ms and a text past the cell's limit about
// 20 ms, against a quarter of a millisecond for a short input. So under libFuzzer the workbook
// is written for every WRITE_EVERY-th input and a field is repeated for every LONG_EVERY-th
// (the first input of a process always gets both, so a crash input reproduces on its own);
// the replay does both for every input.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "cell_text.h"
#include "link_target.h"
#include "report_workbook.h"
#include "results/link_record.h"
#include "url/url_rules.h"

namespace {

using namespace tarvilon;

constexpr char FIELD_SEPARATOR = '\x1E';
constexpr std::size_t FIELDS_PER_RECORD = 4;
constexpr std::size_t MAX_RECORDS = 6;
constexpr std::size_t WRITE_EVERY = 128;
constexpr std::size_t LONG_EVERY = 64;
// A repeated field is made this long, a little past the cell's limit.
constexpr std::size_t REPEATED_BYTES = MAX_CELL_CHARS + 64;

// 1 for the replay; LLVMFuzzerInitialize, which only libFuzzer calls, thins them out.
std::size_t write_every = 1;
std::size_t long_every = 1;
std::size_t inputs_seen = 0;

std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t end = text.find(FIELD_SEPARATOR);
        fields.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return fields;
        text.remove_prefix(end + 1);
    }
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decode_utf8_at(text, i);
        units += step.code_point && *step.code_point > 0xFFFF ? 2 : 1;
        i += step.length;
    }
    return units;
}

std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += is_continuation(c) ? 0 : 1;
    return count;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// What a reader shows for a stored text: libxlsxwriter writes the C0 controls but tab and line
// feed as "_xHHHH_", and the reader decodes every "_xHHHH_" left to right.
std::string shown_by_reader(std::string_view stored) {
    std::string written;
    written.reserve(stored.size());
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (const char c : stored) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n') {
            written += "_x00";
            written += HEX[byte >> 4];
            written += HEX[byte & 15];
            written += '_';
        } else {
            written += c;
        }
    }
    std::string shown;
    shown.reserve(written.size());
    for (std::size_t i = 0; i < written.size();) {
        const std::string_view rest = std::string_view(written).substr(i);
        if (rest.size() >= 7 && rest[0] == '_' && rest[1] == 'x' && is_hex(rest[2]) &&
            is_hex(rest[3]) && is_hex(rest[4]) && is_hex(rest[5]) && rest[6] == '_') {
            const auto code =
                static_cast<char32_t>(std::stoul(std::string(rest.substr(2, 4)), nullptr, 16));
            // Only an escaped control, underscore or non-character can appear; anything else
            // would be a surrogate or other text the writer never produces.
            append_utf8(shown, code);
            i += 7;
        } else {
            shown += written[i];
            ++i;
        }
    }
    return shown;
}

void check_fit(std::string_view text) {
    const std::string_view fit = fit_cell_text(text);
    if (fit.data() != text.data() || fit.size() > text.size()) std::abort();
    if (!is_well_formed_utf8(text)) return;  // only well-formed text is ever cut
    if (utf16_units(fit) > MAX_CELL_CHARS) std::abort();
    if (fit.size() < text.size()) {
        // Cut at a character boundary, and no shorter than it had to be.
        if (is_continuation(text[fit.size()])) std::abort();
        const Utf8Step next = decode_utf8_at(text, fit.size());
        if (utf16_units(text.substr(0, fit.size() + next.length)) <= MAX_CELL_CHARS) std::abort();
    }
}

void check_stored(std::string_view text) {
    const std::string stored = stored_cell_text(text);
    if (!is_well_formed_utf8(stored)) std::abort();
    if (stored.find("\xEF\xBF\xBE") != std::string::npos) std::abort();
    if (stored.find("\xEF\xBF\xBF") != std::string::npos) std::abort();
    // libxlsxwriter refuses a longer string, counting code points.
    if (code_points(stored) > MAX_STORED_CHARS) std::abort();
    // The reader gets back a leading part of the (repaired) text, within the cell's limit and
    // ending on a character boundary.
    const std::string original =
        is_well_formed_utf8(text) ? std::string(text) : repaired_utf8(text);
    const std::string shown = shown_by_reader(stored);
    if (!original.starts_with(shown)) std::abort();
    if (shown.size() < original.size() && is_continuation(original[shown.size()])) std::abort();
    if (utf16_units(shown) > MAX_CELL_CHARS) std::abort();
    // Nothing is cut from a text that fits both limits even with its escapes written out.
    if (original.size() * 7 <= MAX_STORED_CHARS && shown != original) std::abort();
}

void check_display(std::string_view url) {
    const std::string shown = display_form(url);
    if (display_form(shown) != shown) std::abort();
    if (is_well_formed_utf8(url) && !is_well_formed_utf8(shown)) std::abort();
}

bool starts_with_lower(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_prefix[i]) return false;
    }
    return true;
}

void check_link_target(std::string_view shown) {
    const std::optional<std::string> target = link_target(shown);
    if (!target) return;
    if (target->empty() || target->size() > MAX_LINK_CHARS) std::abort();
    if (!starts_with_lower(*target, "http://") && !starts_with_lower(*target, "https://"))
        std::abort();
    for (const char c : *target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) std::abort();
        if (std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) std::abort();
    }
    for (std::size_t i = 0; i < target->size(); ++i) {
        if ((*target)[i] != '%') continue;
        if (i + 2 >= target->size() || !is_hex((*target)[i + 1]) || !is_hex((*target)[i + 2]))
            std::abort();
    }
    // No user information: no "@" between the scheme's slashes and the end of the host.
    const std::size_t host = target->find("//") + 2;
    const std::size_t host_end = target->find_first_of("/?#", host);
    const std::string_view authority = std::string_view(*target).substr(
        host, host_end == std::string::npos ? host_end : host_end - host);
    if (authority.find('@') != std::string_view::npos) std::abort();
    if (link_target(*target) != target) std::abort();
}

void check_text(std::string_view text) {
    check_fit(text);
    check_stored(text);
}

// A folder of this process's own, made for one write and removed after it; named at random,
// which needs no call of one operating system.
std::filesystem::path work_folder() {
    static const std::filesystem::path folder = [] {
        std::random_device random;
        const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
        return std::filesystem::temp_directory_path() /
               ("tarvilon-cell-fuzz-" + std::to_string(tag));
    }();
    return folder;
}

// A path as UTF-8, as the writer takes it (string() is the ANSI code page on Windows).
std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void write_and_check(const std::vector<LinkRecord>& broken, const std::vector<LinkRecord>& external,
                     const std::vector<LinkRecord>& internal) {
    namespace fs = std::filesystem;
    const fs::path folder = work_folder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) std::abort();
    const fs::path path = folder / fs::path(u8"отчёт.xlsx");
    const std::optional<std::string> error =
        write_report(utf8_path(path), broken, external, internal, RunFacts{},
                     std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    if (error) std::abort();
    // The report and nothing else: no temporary file of the replacement is left.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path() != path || fs::file_size(entry.path()) == 0) std::abort();
        ++files;
    }
    if (files != 1) std::abort();
    fs::remove_all(folder, ec);
    if (ec) std::abort();
}

std::optional<int> status_of(std::uint8_t code) {
    switch (code & 3) {
        case 0:
            return std::nullopt;  // an error, no status
        case 1:
            return 200;
        case 2:
            return 404;
        default:
            return 503;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    write_every = WRITE_EVERY;
    long_every = LONG_EVERY;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t input_number = inputs_seen++;
    const std::uint8_t mode = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string_view> fields = split_fields(input);

    // The last field repeated past a cell's limit, so the cuts are reached.
    std::string repeated;
    if ((mode & 0x80) && !fields.back().empty() && input_number % long_every == 0) {
        while (repeated.size() < REPEATED_BYTES) repeated += fields.back();
        fields.back() = repeated;
    }
    for (const std::string_view field : fields) {
        check_text(field);
        check_display(field);
        check_link_target(field);
        check_link_target(display_form(field));
        if (field.find('@') != std::string_view::npos) check_text(display_form(field));
    }

    std::vector<LinkRecord> broken, external, internal;
    const std::size_t records =
        std::min(MAX_RECORDS, (fields.size() + FIELDS_PER_RECORD - 1) / FIELDS_PER_RECORD);
    for (std::size_t r = 0; r < records; ++r) {
        const auto field = [&](std::size_t k) {
            const std::size_t index = r * FIELDS_PER_RECORD + k;
            return index < fields.size() ? std::string(fields[index]) : std::string();
        };
        // Two bits of the mode per record, shifted by the record's place, pick the status; the
        // record's place and the mode's bit 2 pick the type.
        const std::uint8_t pick = static_cast<std::uint8_t>(mode >> (r % 3 * 2));
        const bool is_external = ((mode >> 2) ^ r) & 1;
        LinkRecord record{field(0),        field(1),
                          field(2),        is_external ? LinkKind::external : LinkKind::internal,
                          status_of(pick), field(3)};
        // The link's text and where it was redirected to are cells of their own: the same
        // texts go there too.
        record.text = field(3);
        record.redirected_to = field(2);
        record.redirects = static_cast<std::uint8_t>(r + 1);
        if (record.is_broken()) {
            broken.push_back(std::move(record));
        } else if (record.is_external()) {
            external.push_back(std::move(record));
        } else {
            internal.push_back(std::move(record));
        }
    }
    if (input_number % write_every == 0) write_and_check(broken, external, internal);
    return 0;
}
