#include "html/cyrillic_detector.h"

#include <QString>
#include <QStringDecoder>
#include <array>
#include <cmath>
#include <cstdint>

#include "base/encoding_labels.h"

// Why not a general detector: on short pages, where a few link texts are all the Russian there
// is, general ones take windows-1251 and KOI8-R for Latin encodings, and IBM866 is rarely
// among their candidates. Telling three known encodings apart by letter frequencies is
// reliable from a single short word, and a few tables are all it costs.
namespace tarvilon {

namespace {

// The letters а to я in alphabetical order, ё last.
constexpr int LETTERS = 33;
constexpr int YO = 32;
// How often each letter occurs in Russian text, per thousand letters.
constexpr double LETTER_PER_MILLE[LETTERS] = {80.1, 15.9, 45.4, 17.0, 29.8, 84.5,  9.4,  16.5, 73.5,
                                              12.1, 34.9, 44.0, 32.1, 67.0, 109.7, 28.1, 47.3, 54.7,
                                              62.6, 26.2, 2.6,  9.7,  4.8,  14.4,  7.3,  3.6,  0.4,
                                              19.0, 17.4, 3.2,  6.4,  20.1, 0.4};
constexpr bool IS_VOWEL[LETTERS] = {true,  false, false, false, false, true,  false, false, true,
                                    false, false, false, false, false, true,  false, false, false,
                                    false, true,  false, false, false, false, false, false, false,
                                    true,  false, true,  true,  true,  true};
constexpr int HARD_SIGN = 26;
constexpr int SOFT_SIGN = 28;

// Scores in quarters, so that the sums stay integers.
constexpr int CAPITAL_COST = 2;
constexpr int CAPITAL_INSIDE_WORD_COST = 32;
constexpr int SYMBOL_COST = 12;
constexpr int UNDEFINED_COST = 40;
constexpr int LONG_CONSONANT_RUN = 5;
constexpr int CONSONANT_RUN_COST = 16;

// What one byte above 0x7F stands for in one encoding.
struct ByteMeaning {
    enum Kind : std::uint8_t { symbol, undefined, lower, upper } kind = symbol;
    std::uint8_t letter = 0;  // for a letter: its place in LETTER_PER_MILLE
};

struct Candidate {
    std::string_view encoding;
    std::array<ByteMeaning, 128> bytes{};
};

ByteMeaning meaning_of(char32_t c) {
    ByteMeaning m;
    if (c >= U'а' && c <= U'я') {
        m.kind = ByteMeaning::lower;
        m.letter = static_cast<std::uint8_t>(c - U'а');
    } else if (c >= U'А' && c <= U'Я') {
        m.kind = ByteMeaning::upper;
        m.letter = static_cast<std::uint8_t>(c - U'А');
    } else if (c == U'ё' || c == U'Ё') {
        m.kind = c == U'ё' ? ByteMeaning::lower : ByteMeaning::upper;
        m.letter = YO;
    } else if (c == 0xFFFD || (c >= 0x80 && c < 0xA0)) {
        m.kind = ByteMeaning::undefined;
    }
    return m;
}

// The byte tables, from the decoders themselves; windows-1251 first, so that it wins a tie.
const std::array<Candidate, 3>& candidates() {
    static const std::array<Candidate, 3> tables = [] {
        std::array<Candidate, 3> built{Candidate{ENCODING_WINDOWS_1251, {}},
                                       Candidate{ENCODING_KOI8_R, {}},
                                       Candidate{ENCODING_IBM866, {}}};
        for (Candidate& candidate : built) {
            QStringDecoder decoder(std::string(candidate.encoding).c_str(),
                                   QStringConverter::Flag::Stateless);
            for (int b = 0x80; b <= 0xFF; ++b) {
                const char byte = static_cast<char>(b);
                const QString text = decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1))
                                                       : QString(QChar(0xFFFD));
                const char32_t c = text.size() == 1 ? text[0].unicode() : 0xFFFD;
                candidate.bytes[static_cast<std::size_t>(b - 0x80)] = meaning_of(c);
            }
        }
        return built;
    }();
    return tables;
}

// Each letter's score in quarters: the binary logarithm of its frequency.
constexpr std::array<int, LETTERS> letter_scores() {
    std::array<int, LETTERS> scores{};
    for (int i = 0; i < LETTERS; ++i) {
        // log2 by hand: std::log2 is not constexpr in C++20.
        double x = LETTER_PER_MILLE[i];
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
        scores[static_cast<std::size_t>(i)] =
            static_cast<int>(4 * (static_cast<double>(whole) + (x - 1)) + 0.5);
    }
    return scores;
}
constexpr std::array<int, LETTERS> LETTER_SCORES = letter_scores();

long score(const Candidate& candidate, std::string_view bytes) {
    long total = 0;
    bool after_lower = false;
    int consonants = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            after_lower = false;
            consonants = 0;
            continue;
        }
        const ByteMeaning m = candidate.bytes[b - 0x80];
        switch (m.kind) {
            case ByteMeaning::symbol:
                total -= SYMBOL_COST;
                break;
            case ByteMeaning::undefined:
                total -= UNDEFINED_COST;
                break;
            case ByteMeaning::lower:
            case ByteMeaning::upper:
                total += LETTER_SCORES[m.letter];
                if (m.kind == ByteMeaning::upper) {
                    total -= CAPITAL_COST;
                    if (after_lower) total -= CAPITAL_INSIDE_WORD_COST;
                }
                if (IS_VOWEL[m.letter]) {
                    consonants = 0;
                } else if (m.letter != HARD_SIGN && m.letter != SOFT_SIGN &&
                           ++consonants >= LONG_CONSONANT_RUN) {
                    total -= CONSONANT_RUN_COST;
                }
                break;
        }
        after_lower = m.kind == ByteMeaning::lower;
        if (m.kind == ByteMeaning::symbol || m.kind == ByteMeaning::undefined) consonants = 0;
    }
    return total;
}

}  // namespace

std::optional<std::string_view> guess_cyrillic_encoding(std::string_view page) {
    const std::string_view bytes = page.substr(0, DETECTOR_BYTES);
    std::optional<std::string_view> best;
    long best_score = 0;
    for (const Candidate& candidate : candidates()) {
        const long s = score(candidate, bytes);
        if (s > best_score) {
            best_score = s;
            best = candidate.encoding;
        }
    }
    return best;
}

}  // namespace tarvilon
