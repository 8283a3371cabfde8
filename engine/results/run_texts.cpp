/*
 * Builds the Russian UTF-8 texts of a run's log, progress line, failure reasons and closing
 * summary, and completes the address a user typed. The functions keep no state of their own: they
 * put together their arguments, constant words and, for the counters and the ending, what
 * RunResults holds. Connection faults are worded from one table through fault_words, which serves
 * both the short words and the full error text. At the end of a run, run_end reads the recorded
 * facts and chooses the closing lines, the export hint and the summary, which summary_line builds
 * from counter_text.
 */
#include "results/run_texts.h"

#include <algorithm>
#include <cmath>

#include "base/ascii_text.h"
#include "base/unicode_text.h"
#include "results/link_record.h"
#include "results/run_results.h"

namespace tarvilon {

namespace {

// Between the parts of the progress and summary lines.
constexpr std::string_view SEPARATOR = "  ·  ";

// "страница", "страницы" or "страниц", as Russian counts `number` of them.
std::string_view pages_word(long long number) {
    // 21 gives "страница", 22 "страницы" and 25 "страниц"; 11 to 14 take "страниц" too, although
    // 11 ends in 1 and 12 in 2, which is why the last two digits are looked at as well.
    const long long tens = number % 100;
    const long long ones = number % 10;
    if (ones == 1 && tens != 11) return "страница";
    if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) return "страницы";
    return "страниц";
}

// ASCII letters only, whatever the locale; the bytes of a Cyrillic letter in UTF-8 fail the test.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme of `address` in lower case when it starts with one followed by "://".
std::optional<std::string> typed_scheme(std::string_view address) {
    const std::size_t end = address.find("://");
    if (end == std::string_view::npos || end == 0 || !is_letter(address[0])) return {};
    std::string scheme;
    for (char c : address.substr(0, end)) {
        if (!is_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        scheme += ascii_lower(c);
    }
    return scheme;
}

// "http:" or "https:" (any letter case) with the slashes written out: browsers read any run of
// "/" and "\", none too, as the two before the host, so "http:/h" and "http:h" are http://h.
std::optional<std::string> web_address(std::string_view address) {
    const std::size_t colon = address.find(':');
    // Without a colon this is the whole text, which the npos test below rejects. "h:8080" is left
    // alone too, as "h" is not a web scheme.
    const std::string_view scheme = address.substr(0, colon);
    if (colon == std::string_view::npos || !(equals_ignoring_ascii_case(scheme, "http") ||
                                             equals_ignoring_ascii_case(scheme, "https")))
        return std::nullopt;
    std::string_view rest = address.substr(colon + 1);
    rest.remove_prefix(std::min(rest.find_first_not_of("/\\"), rest.size()));
    std::string out;
    for (char c : scheme) out.push_back(ascii_lower(c));
    return out.append("://").append(rest);
}

// "M:SS", or "H:MM:SS" from an hour on: a running clock.
std::string clock_text(std::chrono::seconds duration) {
    // A negative duration reads "0:00". 65 seconds give "1:05", and 3725 give "1:02:05": 1 hour,
    // 62 % 60 = 2 minutes and 5 seconds.
    const long long total = std::max<long long>(duration.count(), 0);
    const auto two_digits = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    const long long hours = total / 3600;
    const std::string seconds = ":" + two_digits(total % 60);
    if (hours == 0) return std::to_string(total / 60) + seconds;
    return std::to_string(hours) + ":" + two_digits(total / 60 % 60) + seconds;
}

// "Страница N, предел MAX": the progress line's first part.
std::string page_part(const CrawlProgress& progress) {
    return "Страница " + std::to_string(progress.page) + ", предел " +
           std::to_string(progress.max_pages);
}

constexpr int RULE_LENGTH = 72;

// One row of the table below. A fault without a row, as `unknown` is, has no words of its own.
struct FaultWords {
    ConnectionFault fault;
    std::string_view words;
    bool client_words = false;  // a link's error also quotes the client, in brackets
};

// What a user can act on: the name, the server, the certificate, the network.
constexpr FaultWords FAULT_WORDS[] = {
    {ConnectionFault::host_not_found, "хост не найден"},
    {ConnectionFault::refused, "соединение отклонено"},
    {ConnectionFault::tls_untrusted, "сертификат TLS не доверен"},
    {ConnectionFault::tls_failed, "TLS-соединение не установлено"},
    // Not the site's fault but this machine's: the client's words name the file it looked for.
    {ConnectionFault::tls_no_store, "не найдено хранилище сертификатов TLS", true},
    {ConnectionFault::reset, "соединение сброшено"},
    {ConnectionFault::no_answer, "нет ответа при соединении"},
};

// A page's reasons for failures the table above does not name.
constexpr std::string_view CONNECTION_REASON = "ошибка соединения";
constexpr std::string_view REDIRECTS_REASON = "слишком много редиректов";

}  // namespace

std::string seconds_text(double seconds) {
    // Counted in hundredths as integers: no locale, and no "0.1 + 0.2" tails.
    const long long hundredths = std::llround(seconds * 100);
    // 2.5 is 250 hundredths, so "2" with 50 left over gives "2,5"; 1.05 leaves 5 and gives "1,05";
    // 3 leaves 0 and gives "3". The number must not be negative, since the digits are made by
    // adding the remainder to '0'.
    std::string text = std::to_string(hundredths / 100);
    long long fraction = hundredths % 100;
    if (fraction == 0) return text;
    text += ',';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    return text;
}

std::string site_line(std::string_view site) { return "Сайт: " + std::string(site); }

std::string rule_line() {
    std::string rule;
    // Appended as a string, since this character takes three bytes in UTF-8: the rule is 72
    // characters but 216 bytes long.
    for (int i = 0; i < RULE_LENGTH; ++i) rule += "─";
    return rule;
}

std::string http_fallback_line(std::string_view address) {
    return "    ⚠ https недоступен, проверяю по http: " + std::string(address);
}

std::string page_taken_line(int number, std::string_view page) {
    return "[" + std::to_string(number) + "] " + std::string(page);
}

std::string redirect_line(std::string_view address) {
    return "    ↪ Перенаправление: " + std::string(address);
}

std::string site_moved_line(std::string_view site) {
    return "    ⚠ Сайт перенаправляет на другой адрес, проверяю по нему: " + std::string(site);
}

std::string page_load_failed_line(std::string_view why) {
    return "    ✗ Не удалось загрузить: " + std::string(why);
}

std::string page_not_read_line(std::string_view why) {
    return "    ⚠ Страница не прочитана: " + std::string(why) + "; её ссылки не проверены";
}

std::string broken_page_line(int status, std::string_view why) {
    std::string line = "    ✗ БИТАЯ СТРАНИЦА [" + std::to_string(status) + "]";
    // An empty reason leaves out the dash as well; broken_link_line does the same.
    if (!why.empty()) line += " — " + std::string(why);
    return line;
}

std::string page_ok_line(int status) { return "    ✓ OK [" + std::to_string(status) + "]"; }

std::string wait_line(double seconds, std::string_view link) {
    return "    ⏳ Сервер просит подождать " + seconds_text(seconds) + " с: " + std::string(link);
}

std::string_view kind_text(LinkKind kind) {
    return kind == LinkKind::external ? "Внешняя" : "Внутренняя";
}

std::string broken_link_line(LinkKind kind, std::string_view what, std::string_view link,
                             std::string_view why) {
    std::string line = "    ✗ [" + std::string(kind_text(kind)) + "] [" + std::string(what) + "] ";
    line += link;
    if (!why.empty()) line += " — " + std::string(why);
    return line;
}

std::string external_link_line(int status, std::string_view link) {
    return "    ↗ [" + std::string(kind_text(LinkKind::external)) + "] [" + std::to_string(status) +
           "] " + std::string(link);
}

std::string unparsed_address_text(std::string_view address) {
    return "адрес не разобран: " + std::string(address);
}

namespace {

// The pointer leads into the constant table and stays valid; null means the fault has no row, and
// callers must test for it.
const FaultWords* fault_words(ConnectionFault fault) {
    for (const FaultWords& entry : FAULT_WORDS)
        if (entry.fault == fault) return &entry;
    return nullptr;
}

}  // namespace

// Empty for `unknown`; connection_failure_reason puts a general reason in place of an empty text.
std::string_view connection_fault_words(ConnectionFault fault) {
    const FaultWords* entry = fault_words(fault);
    return entry ? entry->words : std::string_view();
}

std::string connection_error_text(ConnectionFault fault, std::string_view client_words) {
    std::string error(TEXT_CONNECTION_ERROR);
    const FaultWords* which = fault_words(fault);
    if (which) error += ": " + std::string(which->words);
    // In the table only tls_no_store asks for this; for the other faults `client_words` is left
    // out.
    if (which && which->client_words) error += " (" + std::string(client_words) + ")";
    return error;
}

namespace {

// What a rate limit still in force says after its name.
std::string rate_limit_tail(std::optional<double> wait) {
    if (!wait) return "сервер отказывает и после повторов";
    // Rounded up, so the time named is not shorter than the one asked for: 1.2 becomes 2 seconds.
    return "сервер просит подождать " + std::to_string(static_cast<long long>(std::ceil(*wait))) +
           " с";
}

}  // namespace

std::string rate_limit_error_text(std::optional<double> wait) {
    return std::string(TEXT_RATE_LIMIT) + ": " + rate_limit_tail(wait);
}

std::string blocked_start_text(int status) {
    return "сайт блокирует автоматические проверки [" + std::to_string(status) +
           "]: откройте его в браузере";
}

std::string login_start_text(int status) {
    return "требуется вход [" + std::to_string(status) + "]: сайт доступен после авторизации";
}

std::string rate_limited_start_text(int status, std::optional<double> wait) {
    return "ограничение частоты запросов [" + std::to_string(status) +
           "]: " + rate_limit_tail(wait);
}

std::string pages_not_loaded_text(long long pages) {
    // The accusative: "не удалось загрузить 1 страницу, 2 страницы, 5 страниц".
    const long long tens = pages % 100;
    // The same choice as in pages_word, except that the singular is "страницу": 101 takes it,
    // while 111 has 11 as its last two digits and stays "страниц".
    const long long ones = pages % 10;
    std::string_view word = "страниц";
    if (ones == 1 && tens != 11) {
        word = "страницу";
    } else if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) {
        word = "страницы";
    }
    return "не удалось загрузить " + std::to_string(pages) + " " + std::string(word);
}

std::string connection_failure_reason(std::string_view which, std::string_view message) {
    // An empty `which` stands for a fault without words and gives "ошибка соединения" before the
    // bracketed message.
    return std::string(which.empty() ? CONNECTION_REASON : which) + " (" + std::string(message) +
           ")";
}

std::string redirects_failure_reason(std::string_view message) {
    return std::string(REDIRECTS_REASON) + " (" + std::string(message) + ")";
}

std::string refused_address_text(std::string_view shown_address) {
    return "недопустимое имя хоста: " + std::string(shown_address);
}

std::string no_data_text(double seconds) {
    return "нет данных от сервера дольше " + seconds_text(seconds) + " с";
}

std::string no_answer_within_text(double seconds) {
    return "ответ не получен за " + seconds_text(seconds) + " с";
}

std::string body_too_large_text(long long mebibytes) {
    return "ответ больше " + std::to_string(mebibytes) + " МиБ, чтение прервано";
}

std::string client_failure_reason(ClientFault fault, std::string_view message) {
    // Stays as it is for `unknown`, whose case below changes nothing.
    std::string_view which = "запрос не выполнен";
    switch (fault) {
        case ClientFault::unsupported_scheme:
            which = "перенаправление на адрес не http и не https";
            break;
        case ClientFault::bad_address:
            which = "недопустимый адрес";
            break;
        case ClientFault::bad_answer:
            which = "ответ сервера нарушает протокол HTTP";
            break;
        case ClientFault::headers_too_large:
            which = "заголовки ответа слишком велики";
            break;
        case ClientFault::unknown:
            break;
    }
    if (message.empty()) return std::string(which);
    return std::string(which) + " (" + std::string(message) + ")";
}

std::string header_line_too_long_text(long long bytes) {
    return "строка заголовка ответа длиннее " + std::to_string(bytes) + " байт";
}

std::string request_too_long_text(long long bytes) {
    return "запрос не отправлен: слишком длинный адрес (" + std::to_string(bytes) + " байт)";
}

// Makes the first letter a capital, for ASCII and Russian letters in UTF-8; any other start, such
// as a digit or a capital, stays as it is. Each replacement is as long as what it replaces, so the
// rest of the text does not move.
std::string link_error_text(std::string_view reason) {
    std::string error(reason);
    if (error.empty()) return error;
    // Read as unsigned: where char is signed, a byte such as 0xD0 would be negative and match none
    // of the Russian ranges.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(error[i]); };
    if (byte(0) >= 'a' && byte(0) <= 'z') {
        error[0] = static_cast<char>(byte(0) - 'a' + 'A');
    } else if (error.size() >= 2 && byte(0) == 0xD0 && byte(1) >= 0xB0 && byte(1) <= 0xBF) {
        // These capitals lie 0x20 lower under the same first byte: "о", D0 BE, becomes "О", D0 9E.
        error[1] = static_cast<char>(byte(1) - 0x20);  // а..п
    } else if (error.size() >= 2 && byte(0) == 0xD1 && byte(1) >= 0x80 && byte(1) <= 0x8F) {
        // Here the first byte changes too: "с", D1 81, becomes "С", D0 A1, as at the start of
        // "соединение".
        error[0] = static_cast<char>(0xD0);  // р..я
        error[1] = static_cast<char>(byte(1) + 0x20);
    } else if (error.size() >= 2 && byte(0) == 0xD1 && byte(1) == 0x91) {
        // This letter lies outside both ranges above, so its capital, D0 81, is written out.
        error[0] = static_cast<char>(0xD0);  // ё
        error[1] = static_cast<char>(0x81);
    }
    return error;
}

AddressCompletion complete_address(std::string_view typed) {
    std::string trimmed = trim_unicode(typed);
    if (trimmed.empty()) return {std::nullopt, TEXT_NO_URL};
    if (std::optional<std::string> web = web_address(trimmed))
        return {CompletedAddress{std::move(*web), false}};
    if (const std::optional<std::string> scheme = typed_scheme(trimmed)) {
        if (*scheme != "http" && *scheme != "https") return {std::nullopt, TEXT_HTTP_ONLY};
        return {CompletedAddress{*scheme + trimmed.substr(scheme->size()), false}};
    }
    return {CompletedAddress{"https://" + trimmed, true, "http://" + trimmed}};
}

std::string counter_label(Counter counter, std::size_t number) {
    switch (counter) {
        case Counter::pages:
            return "Страниц: " + std::to_string(number);
        case Counter::broken:
            return "Битых: " + std::to_string(number);
        case Counter::external:
            return "Внешних: " + std::to_string(number);
    }
    return {};
}

// The numbers are read one at a time, the pages from an atomic and the other two under the lock,
// so during a run they can belong to slightly different moments.
std::string counter_text(Counter counter, const RunResults& results) {
    switch (counter) {
        case Counter::pages:
            return counter_label(counter, static_cast<std::size_t>(results.pages_taken()));
        case Counter::broken:
            return counter_label(counter, results.broken_count());
        case Counter::external:
            return counter_label(counter, results.external_count());
    }
    return {};
}

std::string progress_line(const CrawlProgress& progress) {
    return page_part(progress) + std::string(SEPARATOR) + "проверено ссылок " +
           std::to_string(progress.links_checked) + std::string(SEPARATOR) + "страниц в очереди " +
           std::to_string(progress.queued);
}

ProgressText progress_text(const CrawlProgress& progress,
                           std::chrono::steady_clock::duration elapsed,
                           std::chrono::steady_clock::time_point now) {
    const std::string clock = std::string(SEPARATOR) + "прошло " +
                              clock_text(std::chrono::floor<std::chrono::seconds>(elapsed));
    // With no request under way, waiting_since is by default the clock's epoch and this number
    // means nothing, hence the test of waiting_for below. It is rounded down: 9.9 seconds read as
    // 9.
    const auto waited = std::chrono::floor<std::chrono::seconds>(now - progress.waiting_since);
    if (progress.waiting_for.empty() || waited < LONG_WAIT)
        return {progress_line(progress) + clock, {}};
    // The counts stand still while the walk waits; the address takes their room.
    return {page_part(progress) + clock + std::string(SEPARATOR) + "жду ответа " +
                std::to_string(waited.count()) + " с: ",
            progress.waiting_for};
}

std::string page_limit_line(int max_pages) {
    return "Достигнут предел: " + std::to_string(max_pages) + " " +
           std::string(pages_word(max_pages)) + "; остальные страницы не проверены";
}

std::string summary_line(RunEnding ending, const RunResults& results) {
    const std::string separator(SEPARATOR);
    // A failed run would open with "Готово" here as well; run_end gives it unreachable_summary
    // instead.
    const std::string_view opening = ending == RunEnding::stopped     ? "Остановлено"
                                     : ending == RunEnding::broke_off ? "Ошибка"
                                                                      : "Готово";
    // "Готово" alone would read as though the whole site was checked.
    std::string limit;
    if (ending == RunEnding::page_limit) {
        // run_facts takes the results' lock, and so do the broken and external counts below, so
        // the caller must not be holding it, as inside read_lists.
        const int pages = results.run_facts().page_limit;
        limit =
            ", достигнут предел: " + std::to_string(pages) + " " + std::string(pages_word(pages));
    }
    return std::string(opening) + limit + separator + counter_text(Counter::pages, results) +
           separator + counter_text(Counter::broken, results) + separator +
           counter_text(Counter::external, results);
}

std::string unreachable_summary(std::string_view why) {
    return std::string(TEXT_UNREACHABLE) + std::string(SEPARATOR) + std::string(why);
}

// To be called after set_run_ended: before that the facts still hold the default ending,
// `completed`, and the run would be reported as done.
RunEnd run_end(const RunResults& results, ExportHint export_hint) {
    RunEnd end;
    const RunFacts facts = results.run_facts();
    end.stopped = facts.ending == RunEnding::stopped;
    end.broke_off = facts.ending == RunEnding::broke_off;
    // Working internal links are not findings: a run that met nothing else has none, yet can still
    // be exportable below.
    end.has_findings = results.broken_count() > 0 || results.external_count() > 0;
    end.closing_lines.push_back({"", LogTag::none});
    // Filled only when the start page failed. A run that broke off has a reason in `failure` too,
    // but that is an error of the program and gets its own line.
    const std::optional<std::string> unreachable =
        facts.ending == RunEnding::failed ? facts.failure : std::nullopt;
    end.unreachable = unreachable.has_value();
    if (end.broke_off) {
        end.closing_lines.push_back(
            {std::string(TEXT_BROKE_OFF) + ": " + facts.failure.value_or(""), LogTag::broken});
    } else if (end.stopped) {
        end.closing_lines.push_back({std::string(TEXT_STOPPED), LogTag::warn});
    } else if (unreachable) {
        end.closing_lines.push_back(
            {std::string(TEXT_UNREACHABLE) + ": " + *unreachable, LogTag::broken});
    } else {
        // Reached by a completed run and by one that hit the page limit; the limit itself shows in
        // the summary.
        end.closing_lines.push_back({std::string(TEXT_DONE), LogTag::ok});
    }
    // "Готово" alone would not tell a site without links from one whose links all work.
    if (facts.ending != RunEnding::stopped && !end.unreachable && !end.broke_off &&
        results.links_checked() == 0)
        end.closing_lines.push_back({std::string(TEXT_NO_LINKS_FOUND), LogTag::warn});
    // What was found stays exportable however the run ended; a clean run once it saw the site.
    end.exportable = end.has_findings || (results.pages_taken() > 0 && !end.unreachable);
    // The hint follows `exportable`: twelve pages without a finding still show it, a run stopped
    // before its first page does not.
    if (export_hint == ExportHint::shown && end.exportable)
        end.closing_lines.push_back({std::string(TEXT_EXPORT_HINT), LogTag::warn});
    // A run that broke off gets the ordinary summary, opened with "Ошибка"; its reason stands only
    // in the closing lines.
    end.summary =
        unreachable ? unreachable_summary(*unreachable) : summary_line(facts.ending, results);
    return end;
}

}  // namespace tarvilon
