/*
 * Turns the facts and records of a run into rows of ready text and counts for the report.
 * run_fact_rows words the run itself, summarize_by_site counts links for each site, and
 * collect_all_links merges the three record lists into one row per address. fit_on_sheet and
 * left_out_note deal with lists longer than a sheet. No state is kept between calls, but the
 * grouping works on views into the records' text, which must stay alive meanwhile.
 */
#include "report_rows.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/local_time.h"
#include "results/run_texts.h"
#include "url/url_rules.h"

namespace tarvilon {

namespace {

// The counters take every record, the sets only distinct addresses, so a link found broken on
// three pages adds 3 to `broken` and 1 to `broken_links`. The sets hold views, not copies.
struct SiteLinks {
    std::size_t broken = 0;
    std::unordered_set<std::string_view> broken_links;
    std::size_t external = 0;
    std::unordered_set<std::string_view> external_links;
};

std::string status_text(const RecordView& record) {
    return record.status ? std::to_string(*record.status) : std::string();
}

constexpr const char* FACT_TIME_FORMAT = "%d.%m.%Y %H:%M:%S";
constexpr std::string_view UNKNOWN = "—";

std::string moment_text(const std::optional<std::chrono::system_clock::time_point>& moment) {
    return moment ? format_local_time(*moment, FACT_TIME_FORMAT) : std::string(UNKNOWN);
}

std::string two_digits(long long n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string ending_text(const RunFacts& run) {
    // A run that reached the site tells how many of its pages could not be read.
    if (run.pages_not_loaded > 0 && run.ending != RunEnding::failed) {
        // The copy has its count set to zero, so the nested call goes straight to the switch and
        // the recursion is one level deep.
        RunFacts loaded = run;
        loaded.pages_not_loaded = 0;
        return ending_text(loaded) + "; " + pages_not_loaded_text(run.pages_not_loaded);
    }
    switch (run.ending) {
        case RunEnding::completed:
            return "Завершена: проверены все найденные страницы";
        case RunEnding::stopped:
            return "Остановлена пользователем: проверена только часть сайта";
        case RunEnding::page_limit:
            return "Остановлена на пределе страниц (" + std::to_string(run.page_limit) +
                   "): остальные страницы сайта не проверены";
        case RunEnding::failed:
            return "Не удалась: сайт недоступен: " + run.failure.value_or("");
        case RunEnding::broke_off:
            return "Не удалась: анализ прерван из-за ошибки программы: " + run.failure.value_or("");
    }
    return {};
}

// The report of a clean run is its proof: it says so rather than leave the reader to infer
// it from empty sheets.
std::string outcome_text(const RunFacts& run, std::size_t broken_records) {
    // Failed and broken-off runs do not count as walked: finding no broken links there proves
    // nothing.
    const bool walked = run.ending == RunEnding::completed || run.ending == RunEnding::stopped ||
                        run.ending == RunEnding::page_limit;
    // A stopped or page-limited run with at least one visited page and no broken records still
    // gets the added words; the ending before them says that only part of the site was checked.
    if (broken_records > 0 || run.pages_visited == 0 || !walked) return ending_text(run);
    return ending_text(run) + "; битых ссылок не найдено";
}

}  // namespace

// Fractions of a second are dropped, and the largest unit present decides the form: 45 s gives "45
// с", 125 s gives "2 мин 05 с" and 3725 s gives "1 ч 02 мин 05 с". Hours are not turned into days,
// so 90000 s starts with "25 ч". A negative duration, possible when the system clock was set back
// during the run, reads as less than a second.
std::string duration_text(std::chrono::system_clock::duration duration) {
    const long long total = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (total < 1) return "менее 1 с";
    const long long hours = total / 3600;
    const long long minutes = total / 60 % 60;
    const long long seconds = total % 60;
    if (hours > 0) {
        return std::to_string(hours) + " ч " + two_digits(minutes) + " мин " + two_digits(seconds) +
               " с";
    }
    if (minutes > 0) return std::to_string(minutes) + " мин " + two_digits(seconds) + " с";
    return std::to_string(seconds) + " с";
}

std::vector<RunFactRow> run_fact_rows(const RunFacts& run, std::size_t broken_records) {
    const std::string duration =
        run.started && run.ended ? duration_text(*run.ended - *run.started) : std::string(UNKNOWN);
    // The page count is passed as a number beside an empty text; the other rows carry text alone.
    return {
        {"Адрес сайта", run.site.empty() ? std::string(UNKNOWN) : run.site},
        {"Начало проверки", moment_text(run.started)},
        {"Окончание проверки", moment_text(run.ended)},
        {"Длительность", duration},
        {"Просмотрено страниц", "", static_cast<double>(run.pages_visited)},
        {"Итог", outcome_text(run, broken_records)},
    };
}

// A site found in only one of the lists still gets a row, with zeros for the other. Since the map
// is ordered by site, the rows come out sorted without a separate step.
std::vector<SummaryRow> summarize_by_site(RecordList all_broken, RecordList all_external) {
    // std::string compares as unsigned bytes, which for UTF-8 is code-point order.
    std::map<std::string_view, SiteLinks> sites;
    for (const RecordView record : all_broken) {
        SiteLinks& site = sites[record.site];
        ++site.broken;
        site.broken_links.insert(record.link);
    }
    for (const RecordView record : all_external) {
        SiteLinks& site = sites[record.site];
        ++site.external;
        site.external_links.insert(record.link);
    }
    std::vector<SummaryRow> rows;
    rows.reserve(sites.size());
    for (const auto& [site, links] : sites) {
        rows.push_back({std::string(site), links.broken, links.broken_links.size(), links.external,
                        links.external_links.size()});
    }
    return rows;
}

// The order of the three loops is the order of precedence: an address in both the broken and the
// external list gets only the broken row, and one both internal and external only the internal
// row.
std::vector<AllLinksRow> collect_all_links(RecordList all_broken, RecordList all_internal,
                                           RecordList all_external) {
    std::vector<AllLinksRow> rows;
    std::unordered_map<std::string_view, std::size_t> seen;  // address -> its row
    // The sum is an upper bound, reached when no address repeats, so the table need not rehash
    // while it fills.
    seen.reserve(all_broken.size() + all_internal.size() + all_external.size());

    // Every record of a run has the same site, so its host part is worked out once.
    std::string_view last_site;
    std::string last_domain;
    const auto domain_of = [&](const RecordView& record) -> const std::string& {
        // `last_site` starts out empty and would equal an empty site, so the second test keeps
        // that case from passing for one already worked out.
        if (record.site != last_site || last_site.empty()) {
            last_site = record.site;
            last_domain = host_part(display_form(record.site)).value_or("");
        }
        return last_domain;
    };

    // The first record met for an address decides its row, so broken records win.
    const auto first_time = [&](const RecordView& record) {
        // emplace leaves an address already present untouched and reports false, which makes the
        // loops skip the record.
        return seen.emplace(record.link, rows.size()).second;
    };
    for (const RecordView record : all_broken) {
        if (!first_time(record)) continue;
        // Without a status, as when no response came, the status column shows the error text
        // instead; in the two loops below it stays empty.
        rows.push_back({domain_of(record), record.link,
                        record.status ? status_text(record) : std::string(record.error),
                        VERDICT_BROKEN, record.kind, ORD_BROKEN, record.error, record.redirected_to,
                        record.redirects});
    }
    for (const RecordView record : all_internal) {
        if (!first_time(record)) continue;
        rows.push_back({domain_of(record), record.link, status_text(record), VERDICT_WORKING,
                        LinkKind::internal, ORD_INTERNAL, record.error, record.redirected_to,
                        record.redirects});
    }
    for (const RecordView record : all_external) {
        if (!first_time(record)) continue;
        rows.push_back({domain_of(record), record.link, status_text(record), VERDICT_WORKING,
                        LinkKind::external, ORD_EXTERNAL, record.error, record.redirected_to,
                        record.redirects});
    }

    // Orders by `_ord`, then domain, then address. Each address has a single row, so no two rows
    // tie and the result is the same on each run although std::sort is not stable.
    std::sort(rows.begin(), rows.end(), [](const AllLinksRow& a, const AllLinksRow& b) {
        return std::tie(a._ord, a.domain, a.link) < std::tie(b._ord, b.domain, b.link);
    });
    return rows;
}

// Gives the rows to show and the rows left out. When not all fit, one more row is given up to make
// space for the note: with 10 rows and 1 header, 9 records give {9, 0}, but 12 give {8, 4}.
// `max_rows` must be greater than `header_rows`, as the unsigned subtractions would wrap
// otherwise.
SheetFit fit_on_sheet(std::size_t total, std::size_t header_rows, std::size_t max_rows) {
    const std::size_t room = max_rows - header_rows;
    if (total <= room) return {total, 0};
    return {room - 1, total - (room - 1)};
}

// `left_out` matches the second value of fit_on_sheet, while `max_rows` is the limit of the whole
// sheet, header rows included.
std::string left_out_note(std::size_t left_out, std::size_t max_rows) {
    return "Не показано строк: " + std::to_string(left_out) + " — лист вмещает не более " +
           std::to_string(max_rows) + " строк";
}

}  // namespace tarvilon
