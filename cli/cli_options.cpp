/*
 * Turns the command's arguments into a CliOptions value and builds the help text. Parsing first
 * checks the encoding of the whole list, then makes one pass from left to right, in which an
 * option that needs a value also consumes the argument after it. The first bad argument ends the
 * parse with a message and no options. The help text reads its defaults from a fresh
 * CrawlSettings, the same type the parse starts from, so both follow a change of the defaults.
 */
#include "cli_options.h"

#include <charconv>
#include <cmath>

#include "base/utf8.h"
#include "terminal_events.h"
#include "url/url_rules.h"

namespace tarvilon {

namespace {

// A day at most: longer waits are mistakes, and they would overflow the clocks.
constexpr double MAX_SECONDS = 86400;
// More checks at once than this only adds open connections; hosts wait on their own delay.
constexpr int MAX_PARALLEL_HOSTS = 64;
constexpr double MIN_TIMEOUT = 0.001;  // curl takes milliseconds, and 0 would mean its default

// The whole text must be a number: "1.5" and "1e3" pass, while "5s", an empty text and a leading
// space or plus sign give nullopt. Zero passes here; the caller applies the timeout's lower limit.
std::optional<double> parse_seconds(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "nan", and NaN makes both range comparisons false, so only isfinite
    // turns it away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 0 || value > MAX_SECONDS)
        return std::nullopt;
    return value;
}

std::optional<int> parse_count(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping short of the end refuses "2.5", which would otherwise count as 2; a number too
    // large for int sets ec.
    if (ec != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

// to_string writes six decimals, so 0.5 goes from "0.500000" to "0.5".
std::string number_text(double value) {
    std::string text = std::to_string(value);
    while (text.back() == '0') text.pop_back();
    // The point stops the loop before it reaches a whole number's own zeros: "10.000000" becomes
    // "10." and then "10".
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

// A missing address is no error here: the result then has an empty address, which the caller has
// to check. A repeated option keeps its last value.
CliParse parse_cli(const std::vector<std::string>& args) {
    // Everything the program shows or writes is UTF-8; an argument that is not could not be
    // shown, nor written to the report, as given.
    for (const std::string& arg : args) {
        if (!is_well_formed_utf8(arg))
            return {std::nullopt,
                    "Аргумент не в кодировке UTF-8: " + terminal_safe(display_form(arg))};
    }
    CliOptions options;
    // Kept apart from the address itself, so that an empty argument also counts as the one
    // address.
    bool have_address = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            (void)name;
            // Moves the loop's own index, so the value is not read again as an argument. It is
            // taken whatever it looks like: "--report --help" names a file "--help".
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on, so a bad argument after --help still gives an error.
            options.help = true;
        } else if (arg == "--no-color") {
            options.no_color = true;
        } else if (arg == "--delay" || arg == "--timeout") {
            std::optional<std::string> text = value(arg.c_str());
            std::optional<double> seconds = text ? parse_seconds(*text) : std::nullopt;
            // Only the timeout has the lower limit: "--delay 0" is accepted, "--timeout 0" is not.
            if (!seconds || (arg == "--timeout" && *seconds < MIN_TIMEOUT))
                return {std::nullopt, "Неверное значение для " + arg +
                                          ": ожидается число секунд, не больше суток"};
            (arg == "--delay" ? options.settings.delay_seconds : options.settings.timeout_seconds) =
                *seconds;
        } else if (arg == "--max-pages") {
            std::optional<std::string> text = value(arg.c_str());
            std::optional<int> count = text ? parse_count(*text) : std::nullopt;
            if (!count)
                return {std::nullopt,
                        "Неверное значение для --max-pages: ожидается целое число от 1"};
            options.settings.max_pages = *count;
        } else if (arg == "--parallel-hosts") {
            std::optional<std::string> text = value(arg.c_str());
            std::optional<int> count = text ? parse_count(*text) : std::nullopt;
            // parse_count has already refused anything below 1, so only the upper limit is left:
            // 64 passes, 65 does not.
            if (!count || *count > MAX_PARALLEL_HOSTS)
                return {std::nullopt,
                        "Неверное значение для --parallel-hosts: ожидается целое "
                        "число от 1 до " +
                            std::to_string(MAX_PARALLEL_HOSTS)};
            options.settings.parallel_hosts = *count;
        } else if (arg == "--report") {
            std::optional<std::string> text = value(arg.c_str());
            if (!text || text->empty())
                return {std::nullopt, "Для --report нужен путь к файлу .xlsx"};
            options.report_path = *text;
        } else if (arg.starts_with("--") && arg.size() > 2) {
            // Names are compared whole, so "--delay=5" ends up here. A lone "--" or an unknown
            // word with a single dash is taken as the address instead.
            return {std::nullopt, "Неизвестный параметр: " + arg};
        } else {
            if (have_address) return {std::nullopt, "Лишний аргумент: " + arg};
            options.address = arg;
            have_address = true;
        }
    }
    return {std::move(options), {}};
}

std::string cli_help() {
    const CrawlSettings defaults;
    return "Использование: tarvilon-cli [ПАРАМЕТРЫ] АДРЕС\n"
           "\n"
           "Проверяет ссылки сайта: обходит его страницы в ширину (тот же хост, не больше " +
           std::to_string(defaults.max_pages) +
           " страниц),\n"
           "проверяет каждую найденную ссылку и печатает журнал проверки.\n"
           "Адрес без \"http://\" или \"https://\" дополняется \"https://\".\n"
           "\n"
           "Параметры:\n"
           "  --delay СЕКУНДЫ     пауза перед каждой новой проверкой ссылки (по умолчанию " +
           number_text(defaults.delay_seconds) +
           ")\n"
           "  --timeout СЕКУНДЫ   время ожидания соединения и каждой порции данных (по умолчанию " +
           number_text(defaults.timeout_seconds) +
           ")\n"
           "  --max-pages N       наибольшее число страниц (по умолчанию " +
           std::to_string(defaults.max_pages) +
           ")\n"
           "  --parallel-hosts N  до N проверок ссылок одновременно, не больше одной на хост;\n"
           "                      пауза перед проверкой соблюдается для каждого хоста\n"
           "                      (по умолчанию " +
           std::to_string(defaults.parallel_hosts) + ", наибольшее " +
           std::to_string(MAX_PARALLEL_HOSTS) +
           ")\n"
           "  --report ФАЙЛ.xlsx  после проверки сохранить отчёт Excel\n"
           "  --no-color          не раскрашивать журнал\n"
           "  --help              эта справка\n"
           "\n"
           "Ctrl+C останавливает проверку (повторное нажатие завершает сразу).\n"
           "Код выхода: 0 - битых ссылок нет, 1 - найдены битые ссылки или сайт недоступен,\n"
           "2 - ошибка в параметрах или отчёт не сохранён, 130 - проверка остановлена.\n";
}

}  // namespace tarvilon
