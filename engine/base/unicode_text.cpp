#include "base/unicode_text.h"

#include <QString>

#include "base/utf8.h"

namespace tarvilon {

namespace {

// An ASCII byte that no trimming removes; most texts begin and end with one.
bool is_kept_ascii(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && b != ' ' && !(b >= '\t' && b <= '\r') && !(b >= 0x1c && b <= 0x1f);
}

// White space as text fields and page markup trim it: QChar::isSpace leaves out the
// information separators U+001C..U+001F, which users count as white space too.
bool is_trimmed_space(char32_t c) { return QChar::isSpace(c) || (c >= 0x1c && c <= 0x1f); }

}  // namespace

std::string_view trim_unicode_edges(std::string_view text, std::string& storage) {
    if (!text.empty() && is_kept_ascii(text.front()) && is_kept_ascii(text.back())) return text;
    if (is_well_formed_utf8(text)) {
        // The trimmed text is a part of the text itself.
        std::size_t begin = 0;
        while (begin < text.size()) {
            const Utf8Step step = decode_utf8_at(text, begin);
            if (!is_trimmed_space(*step.code_point)) break;
            begin += step.length;
        }
        std::size_t end = text.size();
        while (end > begin) {
            std::size_t last = end - 1;
            while (last > begin && is_utf8_continuation(static_cast<unsigned char>(text[last])))
                --last;
            if (!is_trimmed_space(*decode_utf8_at(text, last).code_point)) break;
            end = last;
        }
        return text.substr(begin, end - begin);
    }
    // Ill-formed text comes back as given when nothing is trimmed, else mended.
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    auto is_space = [](QChar c) { return is_trimmed_space(c.unicode()); };
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && is_space(value[begin])) ++begin;
    while (end > begin && is_space(value[end - 1])) --end;
    if (begin == 0 && end == value.size()) return text;
    const QByteArray utf8 = value.mid(begin, end - begin).toUtf8();
    storage.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    return storage;
}

std::string trim_unicode(std::string_view text) {
    std::string storage;
    const std::string_view trimmed = trim_unicode(text, storage);
    if (trimmed.data() == storage.data()) return storage;
    return std::string(trimmed);
}

std::string first_chars(std::string_view text, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_utf8_continuation(static_cast<unsigned char>(text[i]))) {
            if (chars == limit) return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}

bool is_bidi_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace tarvilon
