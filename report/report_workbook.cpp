#include "report_workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "atomic_file.h"
#include "base/local_time.h"
#include "cell_text.h"
#include "file_failure.h"
#include "link_target.h"
#include "report_rows.h"
#include "report_styles.h"
#include "results/run_texts.h"
#include "row_height.h"
#include "url/url_rules.h"
#include "writer_quiet.h"

namespace tarvilon {

namespace {

constexpr const char* SHEET_SUMMARY = "Сводка";
constexpr const char* SHEET_ALL_LINKS = "Все ссылки";
constexpr const char* SHEET_BROKEN = "Битые ссылки";
constexpr const char* SHEET_EXTERNAL = "Внешние ссылки";

constexpr std::string_view TITLE_PREFIX = "Тарвилон — Отчёт по ссылкам · ";
constexpr const char* TITLE_TIME_FORMAT = "%d.%m.%Y %H:%M";

constexpr std::array<std::string_view, 5> SUMMARY_HEADERS = {
    "Сайт", "Битых ссылок", "Уник. битых URL", "Внешних ссылок", "Уник. внешних URL"};
// Where a link's redirects led and how many there were, after each sheet's own columns.
constexpr std::string_view REDIRECTED_TO_HEADER = "Перенаправляет на";
constexpr std::string_view REDIRECTS_HEADER = "Переходов";
// The error after the original five: why a link is broken, as the occurrence sheets tell it;
// then where the link was redirected to.
constexpr std::array<std::string_view, 8> ALL_LINKS_HEADERS = {
    "Домен", "Ссылка", "Ответ сервера",      "Статус",
    "Тип",   "Ошибка", REDIRECTED_TO_HEADER, REDIRECTS_HEADER};
// The occurrence sheets': a record's six fields, then what the link shows on its page and where
// it was redirected to.
constexpr std::array<std::string_view, 9> LINK_SHEET_HEADERS = {
    "Сайт",         "Страница, где найдена ссылка", "Ссылка",        "Тип", "Статус", "Ошибка",
    "Текст ссылки", REDIRECTED_TO_HEADER,           REDIRECTS_HEADER};

constexpr double SUMMARY_TITLE_HEIGHT = 32;
constexpr double SUMMARY_HEADER_HEIGHT = 24;
constexpr double HEADER_HEIGHT = 26;

constexpr std::array<double, 5> SUMMARY_WIDTHS = {44, 20, 20, 20, 20};
constexpr std::array<double, 8> ALL_LINKS_WIDTHS = {28, 66, 20, 14, 14, 28, 58, 12};
constexpr std::array<double, 9> LINK_SHEET_WIDTHS = {28, 48, 58, 12, 10, 28, 36, 58, 12};
// The run's facts below the site rows: the label in A, the value across B to E.
constexpr std::array<double, 2> RUN_FACT_WIDTHS = {SUMMARY_WIDTHS[0], 20 + 20 + 20 + 20};

// Printing: landscape A4, one page wide, the header rows on every page, the sheet's name (and
// the page number) in the footer.
constexpr std::uint8_t PAPER_A4 = 9;
constexpr const char* PAGE_FOOTER = "&L&A&RСтраница &P из &N";

// The file stores a width with the cell padding (5 px at 7 px a character) included, and
// libxlsxwriter adds that padding to the width it is given; so it gets the width less padding
// and the file holds the width exactly.
constexpr double CELL_PADDING_CHARS = 5.0 / 7.0;

std::string title_text(std::chrono::system_clock::time_point built_at) {
    return std::string(TITLE_PREFIX) + format_local_time(built_at, TITLE_TIME_FORMAT);
}

// The number of redirects as its cell shows it: empty when the link was not redirected.
std::string redirects_text(int redirects) {
    return redirects > 0 ? std::to_string(redirects) : std::string();
}

// Builds the sheets into one libxlsxwriter workbook with one set of styles. The first failure
// of the writer is kept and ends the building.
class ReportBuilder {
  public:
    ReportBuilder(lxw_workbook* wb, const ReportLimits& limits)
        : _wb(wb),
          _limits(limits),
          _title_format(make_format(NO_FILL, TITLE_FONT, nullptr, center)),
          _header_format(make_format(HDR_FILL, HDR_FONT, &border, center)),
          _summary_site_format(make_format(SUM_FILL, BODY_FONT, &border, left)),
          _summary_count_format(make_format(SUM_FILL, BODY_FONT, &border, center)),
          _broken_format(make_format(BROKEN_FILL, BROKEN_FONT, &border, left)),
          _external_format(make_format(EXT_FILL, EXT_FONT, &border, left)),
          _ok_format(make_format(OK_FILL, OK_FONT, &border, left)),
          _note_format(make_format(NO_FILL, BODY_FONT, &border, left)),
          _fact_label_format(make_format(HDR_FILL, HDR_FONT, &border, left)) {}

    lxw_error error() const { return _error; }

    void summary_sheet(RecordList all_broken, RecordList all_external, const RunFacts& run,
                       const std::string& title) {
        lxw_worksheet* ws = add_sheet(SHEET_SUMMARY);
        if (!ws) return;
        _links = 0;
        worksheet_activate(ws);
        set_widths(ws, SUMMARY_WIDTHS);
        check(worksheet_set_row(ws, 0, SUMMARY_TITLE_HEIGHT, nullptr));
        check(worksheet_merge_range(ws, 0, 0, 0, SUMMARY_HEADERS.size() - 1,
                                    stored_cell_text(title).c_str(), _title_format));
        check(worksheet_set_row(ws, 1, SUMMARY_HEADER_HEIGHT, nullptr));
        header_row(ws, 1, SUMMARY_HEADERS);
        print_setup(ws, 1);

        const std::vector<SummaryRow> sites = summarize_by_site(all_broken, all_external);
        const SheetFit fit = fit_on_sheet(sites.size(), 2, _limits.sheet_max_rows);
        lxw_row_t row = 2;
        for (std::size_t i = 0; i < fit.shown; ++i) {
            const SummaryRow& site = sites[i];
            // A site too long for the tallest row shows its beginning, where its host is.
            const std::string shown =
                fitted_to_row(shown_address(site.site, _shown[0]), SUMMARY_WIDTHS[0]);
            size_row<1>(ws, row, {shown}, {SUMMARY_WIDTHS[0]});
            write_address(ws, row, 0, shown, SUMMARY_WIDTHS[0], _summary_site_format);
            const std::array<std::size_t, 4> counts = {site.broken, site.unique_broken,
                                                       site.external, site.unique_external};
            for (lxw_col_t col = 1; col <= counts.size(); ++col) {
                check(worksheet_write_number(ws, row, col, static_cast<double>(counts[col - 1]),
                                             _summary_count_format));
            }
            if (_error) return;
            ++row;
        }
        if (fit.left_out > 0) note_row(ws, row++, SUMMARY_HEADERS.size(), fit.left_out);
        run_rows(ws, row + 1, run, all_broken.size());
    }

    void all_links_sheet(lxw_worksheet* ws, RecordList all_broken, RecordList all_internal,
                         RecordList all_external) {
        if (!ws || _error) return;
        _links = 0;
        set_widths(ws, ALL_LINKS_WIDTHS);
        check(worksheet_set_row(ws, 0, HEADER_HEIGHT, nullptr));
        apply_hdr(ws, ALL_LINKS_HEADERS);
        const std::vector<AllLinksRow> links =
            collect_all_links(all_broken, all_internal, all_external);
        const SheetFit fit = fit_on_sheet(links.size(), 1, _limits.sheet_max_rows);
        header_view(ws, ALL_LINKS_HEADERS.size(), fit.shown);
        print_setup(ws, 0);

        lxw_row_t row = 1;
        for (std::size_t i = 0; i < fit.shown; ++i) {
            const AllLinksRow& link = links[i];
            lxw_format* format = link.verdict == VERDICT_BROKEN    ? _broken_format
                                 : link.kind == LinkKind::external ? _external_format
                                                                   : _ok_format;
            const std::string_view shown = shown_address(link.link, _shown[0]);
            const std::string_view target = shown_address(link.redirected_to, _shown[1]);
            const std::string redirects = redirects_text(link.redirects);
            size_row<8>(ws, row,
                        {link.domain, shown, link.server_response, link.verdict,
                         kind_text(link.kind), link.error, target, redirects},
                        ALL_LINKS_WIDTHS);
            write_text(ws, row, 0, link.domain, format);
            write_address(ws, row, 1, shown, ALL_LINKS_WIDTHS[1], format);
            write_text(ws, row, 2, link.server_response, format);
            write_text(ws, row, 3, link.verdict, format);
            write_text(ws, row, 4, kind_text(link.kind), format);
            write_text(ws, row, 5, link.error, format);
            write_address(ws, row, 6, target, ALL_LINKS_WIDTHS[6], format);
            write_text(ws, row, 7, redirects, format);
            if (_error) return;
            ++row;
        }
        note_row(ws, row, ALL_LINKS_HEADERS.size(), fit.left_out);
    }

    // The style of an occurrence sheet's rows, with the row's fill and font.
    lxw_format* row_format(const FillStyle& row_fill, const FontStyle& row_font) {
        return make_format(row_fill, row_font, &border, left);
    }

    // Makes the styles a sheet written on another thread uses read-only: the writer numbers a
    // style when a cell first uses it, in the workbook's shared table.
    void number_styles(lxw_format* row) {
        lxw_format_get_xf_index(_header_format);
        lxw_format_get_xf_index(_note_format);  // the last row of a sheet that overflows
        lxw_format_get_xf_index(row);
    }

    // One row per record of `rows`, in list order, each cell styled with `format`.
    void link_sheet(lxw_worksheet* ws, RecordList rows, lxw_format* format) {
        if (!ws || _error) return;
        _links = 0;
        set_widths(ws, LINK_SHEET_WIDTHS);
        check(worksheet_set_row(ws, 0, HEADER_HEIGHT, nullptr));
        apply_hdr(ws, LINK_SHEET_HEADERS);
        const SheetFit fit = fit_on_sheet(rows.size(), 1, _limits.sheet_max_rows);
        header_view(ws, LINK_SHEET_HEADERS.size(), fit.shown);
        print_setup(ws, 0);

        lxw_row_t row = 1;
        for (std::size_t i = 0; i < fit.shown; ++i) {
            const RecordView record = rows[i];
            const std::string_view site = shown_address(record.site, _shown[0]);
            const std::string_view page = shown_address(record.page, _shown[1]);
            const std::string_view link = shown_address(record.link, _shown[2]);
            const std::string status = record.status ? std::to_string(*record.status) : "";
            const std::string_view target = shown_address(record.redirected_to, _shown[3]);
            const std::string redirects = redirects_text(record.redirects);
            size_row<9>(ws, row,
                        {site, page, link, kind_text(record.kind), status, record.error,
                         record.text, target, redirects},
                        LINK_SHEET_WIDTHS);
            // The site is the same start address in every row: the summary links it once.
            write_text(ws, row, 0, site, format);
            write_address(ws, row, 1, page, LINK_SHEET_WIDTHS[1], format);
            write_address(ws, row, 2, link, LINK_SHEET_WIDTHS[2], format);
            write_text(ws, row, 3, kind_text(record.kind), format);
            write_text(ws, row, 4, status, format);
            write_text(ws, row, 5, record.error, format);
            write_text(ws, row, 6, record.text, format);
            write_address(ws, row, 7, target, LINK_SHEET_WIDTHS[7], format);
            write_text(ws, row, 8, redirects, format);
            if (_error) return;
            ++row;
        }
        note_row(ws, row, LINK_SHEET_HEADERS.size(), fit.left_out);
    }

  private:
    void check(lxw_error error) {
        if (_error == LXW_NO_ERROR) _error = error;
    }

  public:
    lxw_worksheet* add_sheet(const char* name) {
        if (_error) return nullptr;
        lxw_worksheet* ws = workbook_add_worksheet(_wb, name);
        if (!ws) check(LXW_ERROR_MEMORY_MALLOC_FAILED);
        return ws;
    }

  private:
    // Slots that look alike share one format: libxlsxwriter looks a duplicate format up again
    // for every cell written with it, which costs a third of the writing time.
    lxw_format* make_format(const FillStyle& fill, const FontStyle& font, const BorderStyle* edges,
                            const AlignStyle& align) {
        const FormatKey key{fill, font, edges ? std::optional<BorderStyle>(*edges) : std::nullopt,
                            align};
        for (const auto& [known, format] : _formats) {
            if (known == key) return format;
        }
        lxw_format* format = workbook_add_format(_wb);
        _formats.emplace_back(key, format);
        format_set_font_name(format, std::string(font.name).c_str());
        format_set_font_size(format, font.size);
        if (font.bold) format_set_bold(format);
        format_set_font_color(format, font.colour);
        switch (fill.pattern) {
            case FillPattern::none:
                format_set_pattern(format, LXW_PATTERN_NONE);
                break;
        }
        if (edges) {
            format_set_border(format, LXW_BORDER_THIN);
            format_set_border_color(format, edges->colour);
        }
        format_set_align(format,
                         align.horizontal == Horizontal::left ? LXW_ALIGN_LEFT : LXW_ALIGN_CENTER);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        if (align.wrap) format_set_text_wrap(format);
        return format;
    }

    template <std::size_t N>
    void set_widths(lxw_worksheet* ws, const std::array<double, N>& widths) {
        for (lxw_col_t col = 0; col < N; ++col) {
            check(worksheet_set_column(ws, col, col, widths[col] - CELL_PADDING_CHARS, nullptr));
        }
    }

    // Header texts with the header style. libxlsxwriter fixes a cell's style when the cell is
    // written, so the texts and their style go in together.
    template <std::size_t N>
    void header_row(lxw_worksheet* ws, lxw_row_t row,
                    const std::array<std::string_view, N>& headers) {
        for (lxw_col_t col = 0; col < N; ++col) {
            write_text(ws, row, col, headers[col], _header_format);
        }
    }

    // Row 1 of an occurrence or all-links sheet: its `n` headers, styled as headers.
    template <std::size_t N>
    void apply_hdr(lxw_worksheet* ws, const std::array<std::string_view, N>& headers) {
        header_row(ws, 0, headers);
    }

    // Row 1 stays in view, and its filter buttons act on the `data_rows` below it. In
    // constant-memory mode the filter range must be set before later rows are written.
    void header_view(lxw_worksheet* ws, std::size_t n, std::size_t data_rows) {
        worksheet_freeze_panes(ws, 1, 0);
        check(worksheet_autofilter(ws, 0, 0, static_cast<lxw_row_t>(data_rows),
                                   static_cast<lxw_col_t>(n - 1)));
    }

    // Rows 1 to `last_header_row` + 1 are printed at the top of every page.
    void print_setup(lxw_worksheet* ws, lxw_row_t last_header_row) {
        worksheet_set_landscape(ws);
        worksheet_set_paper(ws, PAPER_A4);
        worksheet_fit_to_pages(ws, 1, 0);
        check(worksheet_repeat_rows(ws, 0, last_header_row));
        check(worksheet_set_footer(ws, PAGE_FOOTER));
    }

    // What the run was, from `row` on: a label in A and its value across B to E.
    // They stand after a blank row, when the sheet has room for them: a run has one site, so
    // only sites by the million, as merged results could bring, fill it before.
    void run_rows(lxw_worksheet* ws, lxw_row_t row, const RunFacts& run,
                  std::size_t broken_records) {
        const lxw_col_t last = SUMMARY_HEADERS.size() - 1;
        const std::vector<RunFactRow> facts = run_fact_rows(run, broken_records);
        if (row + facts.size() > _limits.sheet_max_rows) return;
        for (const RunFactRow& fact : facts) {
            if (_error) return;
            const std::string text = fitted_to_row(fact.text, RUN_FACT_WIDTHS[1]);
            size_row<2>(ws, row, {fact.label, text}, RUN_FACT_WIDTHS);
            write_text(ws, row, 0, fact.label, _fact_label_format);
            if (fact.number) {
                // The merge writes its first cell as text; the number then takes its place.
                check(worksheet_merge_range(ws, row, 1, row, last, "", _summary_site_format));
                check(worksheet_write_number(ws, row, 1, *fact.number, _summary_site_format));
            } else {
                check(worksheet_merge_range(ws, row, 1, row, last, stored_cell_text(text).c_str(),
                                            _summary_site_format));
            }
            ++row;
        }
    }

    // A row with a text that wraps to several lines gets the height they take; any other
    // keeps the default. Set before the row's cells, as a streamed sheet needs.
    template <std::size_t N>
    void size_row(lxw_worksheet* ws, lxw_row_t row, const std::array<std::string_view, N>& texts,
                  const std::array<double, N>& widths) {
        std::size_t lines = 1;
        for (std::size_t i = 0; i < N; ++i) {
            lines = std::max(lines, wrapped_lines(texts[i], widths[i]));
        }
        if (const std::optional<double> height = row_height(lines)) {
            check(worksheet_set_row(ws, row, *height, nullptr));
        }
    }

    // The last row of a sheet that could not show every row: across all `n` columns, outside
    // the filter range, so filtering never hides it.
    void note_row(lxw_worksheet* ws, lxw_row_t row, std::size_t n, std::size_t left_out) {
        if (left_out == 0 || _error) return;
        check(worksheet_merge_range(ws, row, 0, row, static_cast<lxw_col_t>(n - 1),
                                    left_out_note(left_out, _limits.sheet_max_rows).c_str(),
                                    _note_format));
    }

    // Always a text cell, never a formula; an empty text leaves a styled blank cell.
    void write_text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, std::string_view text,
                    lxw_format* format) {
        if (text.empty()) {
            check(worksheet_write_blank(ws, row, col, format));
            return;
        }
        store_cell_text(text, _scratch);
        check(worksheet_write_string(ws, row, col, _scratch.c_str(), format));
    }

    // The address as the report shows it, its password hidden; `scratch` holds it when that
    // differs from `url`.
    static std::string_view shown_address(std::string_view url, std::string& scratch) {
        if (url.find('@') == std::string_view::npos) return url;
        scratch = display_form(url);
        return scratch;
    }

    // The shown address, as a hyperlink cell while the sheet may hold one more, the address may
    // lead somewhere and it fits on one line of its column `width` wide; else as text.
    // LibreOffice shows a hyperlink cell's text as one piece that never wraps, cut at the
    // cell's edge, so a longer address stays text, which wraps in every reader.
    void write_address(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, std::string_view shown,
                       double width, lxw_format* format) {
        if (_links < _limits.sheet_max_links && wrapped_lines(shown, width) == 1) {
            if (const std::optional<std::string> target = link_target(shown)) {
                store_cell_text(shown, _scratch);
                check(worksheet_write_url_opt(ws, row, col, target->c_str(), format,
                                              _scratch.c_str(), nullptr));
                ++_links;
                return;
            }
        }
        write_text(ws, row, col, shown, format);
    }

    struct FormatKey {
        FillStyle fill;
        FontStyle font;
        std::optional<BorderStyle> edges;
        AlignStyle align;

        friend bool operator==(const FormatKey&, const FormatKey&) = default;
    };

    lxw_workbook* _wb;
    ReportLimits _limits;
    lxw_error _error = LXW_NO_ERROR;
    std::string _scratch;
    std::array<std::string, 4> _shown;  // addresses of one row with their passwords hidden
    std::size_t _links = 0;  // hyperlinks on the sheet being written; one builder a sheet
    std::vector<std::pair<FormatKey, lxw_format*>> _formats;
    lxw_format* _title_format;
    lxw_format* _header_format;
    lxw_format* _summary_site_format;
    lxw_format* _summary_count_format;
    lxw_format* _broken_format;
    lxw_format* _external_format;
    lxw_format* _ok_format;
    lxw_format* _note_format;
    lxw_format* _fact_label_format;
};

// A failure on a file is the system's: its reason (in Russian, the system's words after it);
// any other is the writer's, in its own words after a Russian one.
std::string writer_message(lxw_error error, int system_error) {
    const bool on_file =
        error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_CREATING_TMPFILE ||
        error == LXW_ERROR_READING_TMPFILE || error == LXW_ERROR_ZIP_FILE_OPERATION ||
        error == LXW_ERROR_ZIP_FILE_ADD || error == LXW_ERROR_ZIP_CLOSE;
    if (on_file && system_error != 0) return errno_text(system_error);
    return explained(FileFailure::other, lxw_strerror(error));
}

std::optional<std::string> write_workbook(const std::string& path, RecordList all_broken,
                                          RecordList all_external, RecordList all_internal,
                                          const RunFacts& run,
                                          std::chrono::system_clock::time_point built_at,
                                          const ReportLimits& limits) {
    // The writer's own messages would only repeat, in English, the one given back.
    const WriterQuiet quiet;
    // Rows go out in order, so each sheet streams to a temporary file instead of memory.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    if (!wb) return writer_message(LXW_ERROR_MEMORY_MALLOC_FAILED, 0);

    ReportBuilder builder(wb, limits);
    builder.summary_sheet(all_broken, all_external, run, title_text(built_at));
    lxw_worksheet* const all_links = builder.add_sheet(SHEET_ALL_LINKS);
    lxw_worksheet* const broken = builder.add_sheet(SHEET_BROKEN);
    lxw_worksheet* const external = builder.add_sheet(SHEET_EXTERNAL);
    lxw_format* const broken_rows = builder.row_format(BROKEN_FILL, BROKEN_FONT);
    lxw_format* const external_rows = builder.row_format(EXT_FILL, EXT_FONT);
    builder.number_styles(broken_rows);
    builder.number_styles(external_rows);
    // The longest sheet, the broken links', is written on a thread of its own while this one
    // writes the other two: each sheet streams to its own file, and each builder keeps its own
    // scratch texts and first failure.
    ReportBuilder broken_part = builder;
    ReportBuilder external_part = builder;
    std::exception_ptr broken_failed;
    const auto write_broken = [&] {
        try {
            broken_part.link_sheet(broken, all_broken, broken_rows);
        } catch (...) {
            broken_failed = std::current_exception();
        }
    };
    std::optional<std::thread> broken_writer;
    try {
        broken_writer.emplace(write_broken);
    } catch (const std::system_error&) {
        write_broken();  // no thread to be had: one after the other
    }
    try {
        builder.all_links_sheet(all_links, all_broken, all_internal, all_external);
        external_part.link_sheet(external, all_external, external_rows);
    } catch (...) {
        if (broken_writer) broken_writer->join();
        workbook_close(wb);
        throw;
    }
    if (broken_writer) broken_writer->join();
    if (broken_failed) {
        workbook_close(wb);
        std::rethrow_exception(broken_failed);
    }
    const lxw_error built = builder.error()       ? builder.error()
                            : broken_part.error() ? broken_part.error()
                                                  : external_part.error();

    errno = 0;
    const lxw_error closed = workbook_close(wb);  // frees the workbook whatever happens
    const int system_error = errno;
    if (built) return writer_message(built, 0);
    if (closed) return writer_message(closed, system_error);
    return std::nullopt;
}

// The writer's failure named by the file the user chose, as the replacement's own failures are
// (the temporary file's name would mean nothing to them).
std::optional<std::string> on_file(const std::string& output_path,
                                   std::optional<std::string> failure) {
    if (failure) return output_path + ": " + *failure;
    return failure;
}

}  // namespace

std::optional<std::string> write_report(const std::string& output_path, RecordList all_broken,
                                        RecordList all_external, RecordList all_internal,
                                        const RunFacts& run,
                                        std::chrono::system_clock::time_point built_at,
                                        const ReportLimits& limits) {
    return replace_file(output_path, [&](const std::string& temp_path) {
        return on_file(output_path, write_workbook(temp_path, all_broken, all_external,
                                                   all_internal, run, built_at, limits));
    });
}

std::optional<std::string> write_report(const std::string& output_path, RecordList all_broken,
                                        RecordList all_external, RecordList all_internal,
                                        const RunFacts& run) {
    return replace_file(output_path, [&](const std::string& temp_path) {
        return on_file(output_path,
                       write_workbook(temp_path, all_broken, all_external, all_internal, run,
                                      std::chrono::system_clock::now(), ReportLimits{}));
    });
}

std::optional<std::string> write_report(const std::string& output_path, const RunResults& results) {
    const RunFacts run = results.run_facts();  // before the lists' lock, which it takes too
    return results.read_lists([&](RecordList broken, RecordList external, RecordList internal) {
        return write_report(output_path, broken, external, internal, run);
    });
}

}  // namespace tarvilon
