#include "html/legacy_encoding_detector.h"

#include <QChar>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding_labels.h"

// Why not a general detector: on short pages, where a few link texts are all the text there
// is, general ones take windows-1251 and KOI8-R for Latin encodings, and IBM866 is rarely
// among their candidates. Telling a few known encodings apart by the frequencies of the
// letters their upper bytes stand for is reliable from a single short word, and a few tables
// are all it costs. Cyrillic and Latin pages differ most in where those bytes stand: a Russian
// word is all upper bytes, a French or Czech one mostly ASCII letters with an accented one
// among them.
namespace tarvilon {

namespace {

constexpr std::string_view ENCODING_WINDOWS_1250 = "windows-1250";
constexpr std::string_view ENCODING_ISO_8859_2 = "ISO-8859-2";

// Scores in quarters of a bit, so that the sums stay integers.
constexpr int CAPITAL_COST = 2;
constexpr int CAPITAL_INSIDE_WORD_COST = 32;
constexpr int PUNCTUATION_COST = 2;      // a dash, quote, no-break space, degree...
constexpr int SYMBOL_COST = 12;          // any other character that is not a letter
constexpr int FOREIGN_LETTER_COST = 16;  // a letter of the script but not of the language
constexpr int UNDEFINED_COST = 40;
constexpr int LONG_CONSONANT_RUN = 5;
constexpr int CONSONANT_RUN_COST = 16;
// A Cyrillic letter in a word with ASCII letters: Russian text does not mix the two.
constexpr int MIXED_SCRIPT_COST = 32;
// An accented Latin letter in a word of two or more with no ASCII letter (a Russian word
// read as windows-1252 is such a word: "Íîâîñòè"). A word of one such letter counts for no
// language, only against those it is foreign to: "à" is French, but "а" is Russian too.
constexpr int NON_ASCII_WORD_COST = 16;
// A character that is not a letter between two letters: "lu»ou" is "luťou" in another encoding.
// The apostrophe and the middle dot stand there in French and Catalan words.
constexpr int SYMBOL_INSIDE_WORD_COST = 24;

enum class Script : std::uint8_t { cyrillic, latin };

// How often a letter occurs, per 100,000 letters of the language's text; lower case.
struct LetterFrequency {
    char32_t letter;
    int per_100k;
};

struct Language {
    Script script;
    // Russian: every letter. Latin languages: the letters outside ASCII; the share of each
    // among them is what it scores.
    std::vector<LetterFrequency> letters;
};

const Language& russian() {
    static const Language language{
        Script::cyrillic,
        {{U'а', 8010}, {U'б', 1590}, {U'в', 4540},  {U'г', 1700}, {U'д', 2980}, {U'е', 8450},
         {U'ж', 940},  {U'з', 1650}, {U'и', 7350},  {U'й', 1210}, {U'к', 3490}, {U'л', 4400},
         {U'м', 3210}, {U'н', 6700}, {U'о', 10970}, {U'п', 2810}, {U'р', 4730}, {U'с', 5470},
         {U'т', 6260}, {U'у', 2620}, {U'ф', 260},   {U'х', 970},  {U'ц', 480},  {U'ч', 1440},
         {U'ш', 730},  {U'щ', 360},  {U'ъ', 40},    {U'ы', 1900}, {U'ь', 1740}, {U'э', 320},
         {U'ю', 640},  {U'я', 2010}, {U'ё', 40}}};
    return language;
}

// The languages of windows-1252 pages.
const std::vector<Language>& western_languages() {
    static const std::vector<Language> languages{
        // French
        {Script::latin,
         {{U'é', 1504},
          {U'è', 271},
          {U'ê', 218},
          {U'à', 486},
          {U'â', 51},
          {U'ç', 85},
          {U'î', 45},
          {U'ï', 5},
          {U'ô', 23},
          {U'ù', 58},
          {U'û', 60},
          {U'ë', 8},
          {U'œ', 18},
          {U'ü', 5}}},
        // German
        {Script::latin, {{U'ä', 578}, {U'ö', 443}, {U'ü', 995}, {U'ß', 307}, {U'é', 5}}},
        // Spanish
        {Script::latin,
         {{U'á', 502},
          {U'é', 433},
          {U'í', 725},
          {U'ñ', 311},
          {U'ó', 827},
          {U'ú', 168},
          {U'ü', 12}}},
        // Portuguese
        {Script::latin,
         {{U'ã', 733},
          {U'á', 118},
          {U'â', 562},
          {U'à', 72},
          {U'ç', 530},
          {U'é', 337},
          {U'ê', 450},
          {U'í', 132},
          {U'ó', 296},
          {U'ô', 635},
          {U'õ', 40},
          {U'ú', 207}}},
        // Italian
        {Script::latin,
         {{U'à', 635}, {U'è', 263}, {U'é', 50}, {U'ì', 30}, {U'ò', 100}, {U'ù', 166}}},
        // Swedish
        {Script::latin, {{U'å', 1338}, {U'ä', 1797}, {U'ö', 1305}, {U'é', 20}}},
        // Danish and Norwegian
        {Script::latin, {{U'æ', 872}, {U'ø', 939}, {U'å', 1190}, {U'é', 20}}},
        // Finnish
        {Script::latin, {{U'ä', 3577}, {U'ö', 444}, {U'å', 3}}},
    };
    return languages;
}

// The languages of windows-1250 and ISO-8859-2 pages.
const std::vector<Language>& central_languages() {
    static const std::vector<Language> languages{
        // Czech
        {Script::latin,
         {{U'á', 867},
          {U'č', 462},
          {U'ď', 100},
          {U'é', 633},
          {U'ě', 1222},
          {U'í', 1643},
          {U'ň', 100},
          {U'ó', 24},
          {U'ř', 380},
          {U'š', 688},
          {U'ť', 100},
          {U'ú', 45},
          {U'ů', 204},
          {U'ý', 995},
          {U'ž', 721}}},
        // Slovak
        {Script::latin,
         {{U'á', 2100},
          {U'ä', 100},
          {U'č', 900},
          {U'ď', 100},
          {U'é', 700},
          {U'í', 1400},
          {U'ľ', 300},
          {U'ĺ', 10},
          {U'ň', 100},
          {U'ó', 200},
          {U'ô', 200},
          {U'ŕ', 10},
          {U'š', 700},
          {U'ť', 300},
          {U'ú', 700},
          {U'ý', 1000},
          {U'ž', 800}}},
        // Polish
        {Script::latin,
         {{U'ą', 699},
          {U'ć', 743},
          {U'ę', 1035},
          {U'ł', 2109},
          {U'ń', 362},
          {U'ó', 1141},
          {U'ś', 814},
          {U'ź', 78},
          {U'ż', 706}}},
        // Hungarian
        {Script::latin,
         {{U'á', 3400},
          {U'é', 2600},
          {U'í', 500},
          {U'ó', 900},
          {U'ö', 1000},
          {U'ő', 900},
          {U'ú', 300},
          {U'ü', 500},
          {U'ű', 100}}},
        // Croatian and Slovene
        {Script::latin, {{U'č', 1100}, {U'ć', 500}, {U'đ', 200}, {U'š', 800}, {U'ž', 700}}},
        // Romanian
        {Script::latin,
         {{U'ă', 2300},
          {U'â', 600},
          {U'î', 1000},
          {U'ş', 1200},
          {U'ţ', 1000},
          {U'ș', 100},
          {U'ț', 100}}},
    };
    return languages;
}

// log2(x) in quarters, by hand: close enough to rank by, and the same on every platform.
int quarter_bits(double x) {
    int whole = 0;
    while (x >= 2) {
        x /= 2;
        ++whole;
    }
    while (x < 1) {
        x *= 2;
        --whole;
    }
    // log2(x) for x in [1, 2) is close enough to x - 1 for ranking.
    return static_cast<int>(4 * (static_cast<double>(whole) + (x - 1)) + 0.5);
}

bool is_punctuation(char32_t c) {
    static constexpr std::array<char32_t, 24> marks = {
        0xA0,   0xA1,   0xA7,   0xA9,   0xAB,   0xAE,   0xB0,   0xB1,
        0xB7,   0xBB,   0xBF,   0x2013, 0x2014, 0x2018, 0x2019, 0x201A,
        0x201C, 0x201D, 0x201E, 0x2022, 0x2026, 0x20AC, 0x2116, 0x2122};
    return std::find(marks.begin(), marks.end(), c) != marks.end();
}

bool is_russian_vowel(char32_t lower) {
    return std::u32string_view(U"аеиоуыэюяё").find(lower) != std::u32string_view::npos;
}

bool in_script(char32_t lower, Script script) {
    return script == Script::cyrillic ? lower >= 0x400 && lower < 0x500
                                      : lower >= 0xC0 && lower < 0x250;
}

// The most languages one encoding is read as.
constexpr std::size_t MOST_LANGUAGES = 8;

// What one byte above 0x7F stands for in one encoding. Whether it is a letter does not depend
// on the language; how often it occurs does.
struct ByteMeaning {
    enum Kind : std::uint8_t { symbol, undefined, lower, upper } kind = symbol;
    bool joins_words = false;  // the apostrophe and the middle dot
    bool vowel = false;        // Russian vowels
    bool consonant = false;    // and consonants; the signs are neither
    std::int16_t score = 0;    // not a letter: what it adds to the total
    std::array<std::int16_t, MOST_LANGUAGES> letter_scores{};  // a letter: the same, by language
    bool is_letter() const { return kind == lower || kind == upper; }
};

const LetterFrequency* find_letter(char32_t lower, const Language& language) {
    const auto known = std::find_if(language.letters.begin(), language.letters.end(),
                                    [&](const LetterFrequency& f) { return f.letter == lower; });
    return known == language.letters.end() ? nullptr : &*known;
}

std::int16_t letter_score(char32_t lower, const Language& language) {
    int total = 0;
    for (const LetterFrequency& f : language.letters) total += f.per_100k;
    const LetterFrequency* known = find_letter(lower, language);
    if (!known) return -FOREIGN_LETTER_COST;
    return static_cast<std::int16_t>(quarter_bits(1000.0 * known->per_100k / total));
}

ByteMeaning meaning_of(char32_t c, Script script, const std::vector<const Language*>& languages) {
    ByteMeaning m;
    if (c == 0xFFFD || (c >= 0x80 && c < 0xA0)) {
        m.kind = ByteMeaning::undefined;
        m.score = -UNDEFINED_COST;
        return m;
    }
    const QChar q = c <= 0xFFFF ? QChar(static_cast<char16_t>(c)) : QChar();
    const char32_t lower = q.isLetter() ? q.toLower().unicode() : 0;
    // Ukrainian letters stay symbols to the Russian tables, as they always were.
    const bool russian_letter_or_latin =
        script == Script::latin || find_letter(lower, *languages[0]) != nullptr;
    if (lower == 0 || !in_script(lower, script) || !russian_letter_or_latin) {
        m.joins_words = c == 0x2019 || c == 0xB7;
        m.score = static_cast<std::int16_t>(is_punctuation(c) ? -PUNCTUATION_COST : -SYMBOL_COST);
        return m;
    }
    for (std::size_t i = 0; i < languages.size(); ++i)
        m.letter_scores[i] = letter_score(lower, *languages[i]);
    if (script == Script::cyrillic) {
        m.vowel = is_russian_vowel(lower);
        m.consonant = !m.vowel && lower != U'ъ' && lower != U'ь';
    }
    m.kind = q.isUpper() ? ByteMeaning::upper : ByteMeaning::lower;
    return m;
}

// One encoding and the languages read in it: the meaning of each byte above 0x7F.
struct Candidate {
    std::string_view encoding;
    Script script;
    std::size_t languages;
    std::array<ByteMeaning, 128> bytes{};
};

Candidate candidate(std::string_view encoding, const std::vector<const Language*>& languages) {
    QStringDecoder decoder(std::string(encoding).c_str(), QStringConverter::Flag::Stateless);
    const Script script = languages[0]->script;
    Candidate built{encoding, script, languages.size(), {}};
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char byte = static_cast<char>(b);
        const QString text =
            decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1)) : QString(QChar(0xFFFD));
        const char32_t c = text.size() == 1 ? text[0].unicode() : 0xFFFD;
        built.bytes[static_cast<std::size_t>(b - 0x80)] = meaning_of(c, script, languages);
    }
    return built;
}

// windows-1251 first, so that it wins a tie; windows-1250 before ISO-8859-2, as browsers
// prefer it.
const std::vector<Candidate>& candidates() {
    static const std::vector<Candidate> tables = [] {
        const auto all = [](const std::vector<Language>& languages) {
            std::vector<const Language*> pointers;
            for (const Language& language : languages) pointers.push_back(&language);
            return pointers;
        };
        std::vector<Candidate> built;
        for (const std::string_view encoding :
             {ENCODING_WINDOWS_1251, ENCODING_KOI8_R, ENCODING_IBM866})
            built.push_back(candidate(encoding, {&russian()}));
        built.push_back(candidate(ENCODING_WINDOWS_1252, all(western_languages())));
        for (const std::string_view encoding : {ENCODING_WINDOWS_1250, ENCODING_ISO_8859_2})
            built.push_back(candidate(encoding, all(central_languages())));
        return built;
    }();
    return tables;
}

bool is_ascii_letter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool is_ascii_lower(unsigned char b) { return b >= 'a' && b <= 'z'; }

long score(const Candidate& candidate, std::string_view bytes,
           const std::vector<std::size_t>& upper_bytes) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto meaning = [&](std::size_t i) -> const ByteMeaning& {
        return candidate.bytes[at(i) - 0x80];
    };
    const auto is_letter_at = [&](std::size_t i) {
        return at(i) < 0x80 ? is_ascii_letter(at(i)) : meaning(i).is_letter();
    };
    // What every language of the encoding scores alike, and what each scores on its own.
    long total = 0;
    std::array<long, MOST_LANGUAGES> by_language{};
    const std::size_t languages = candidate.languages;
    bool after_lower = false;
    int consonants = 0;
    // The run of letters above 0x7F the current byte stands in: its length and whether an
    // ASCII letter touches it, which makes it part of a word with ASCII letters.
    std::size_t run_left = 0, run_length = 0;
    bool run_touches_ascii = false;
    for (std::size_t k = 0; k < upper_bytes.size(); ++k) {
        const std::size_t i = upper_bytes[k];
        const bool follows_upper = k > 0 && upper_bytes[k - 1] == i - 1;
        if (!follows_upper) {
            after_lower = i > 0 && is_ascii_lower(at(i - 1));
            consonants = 0;
        }
        const ByteMeaning& m = meaning(i);
        if (!m.is_letter()) {
            total += m.score;
            if (m.kind == ByteMeaning::symbol && !m.joins_words && i > 0 && i + 1 < bytes.size() &&
                is_letter_at(i - 1) && is_letter_at(i + 1))
                total -= SYMBOL_INSIDE_WORD_COST;
            after_lower = false;
            consonants = 0;
            run_left = 0;
            continue;
        }
        if (run_left == 0) {
            std::size_t j = k;
            while (j < upper_bytes.size() && upper_bytes[j] == i + (j - k) &&
                   meaning(upper_bytes[j]).is_letter())
                ++j;
            run_length = run_left = j - k;
            const std::size_t after = i + run_length;
            run_touches_ascii = (i > 0 && is_ascii_letter(at(i - 1))) ||
                                (after < bytes.size() && is_ascii_letter(at(after)));
        }
        --run_left;
        if (candidate.script == Script::cyrillic || run_touches_ascii) {
            for (std::size_t l = 0; l < languages; ++l) by_language[l] += m.letter_scores[l];
        } else if (run_length == 1) {
            // Such a letter tells nothing alone...
            for (std::size_t l = 0; l < languages; ++l)
                by_language[l] += std::min<long>(m.letter_scores[l], 0);
        } else {
            // ...and is unlike these languages in a longer word.
            total -= NON_ASCII_WORD_COST;
        }
        if (candidate.script == Script::cyrillic) {
            if (run_touches_ascii) total -= MIXED_SCRIPT_COST;
            if (m.vowel) {
                consonants = 0;
            } else if (m.consonant && ++consonants >= LONG_CONSONANT_RUN) {
                total -= CONSONANT_RUN_COST;
            }
        }
        if (m.kind == ByteMeaning::upper) {
            total -= CAPITAL_COST;
            if (after_lower) total -= CAPITAL_INSIDE_WORD_COST;
        }
        after_lower = m.kind == ByteMeaning::lower;
    }
    return total + *std::max_element(by_language.begin(), by_language.begin() + languages);
}

}  // namespace

std::optional<std::string_view> guess_legacy_encoding(std::string_view page) {
    const std::string_view bytes = page.substr(0, DETECTOR_BYTES);
    std::vector<std::size_t> upper_bytes;
    for (std::size_t i = 0; i < bytes.size() && upper_bytes.size() < DETECTOR_UPPER_BYTES; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) upper_bytes.push_back(i);
    std::optional<std::string_view> best;
    long best_score = 0;
    for (const Candidate& candidate : candidates()) {
        const long s = score(candidate, bytes, upper_bytes);
        if (s > best_score) {
            best_score = s;
            best = candidate.encoding;
        }
    }
    return best;
}

}  // namespace tarvilon
