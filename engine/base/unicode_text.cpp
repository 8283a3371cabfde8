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

}  // namespace

std::string trim_unicode(std::string_view text) {
    if (!text.empty() && is_kept_ascii(text.front()) && is_kept_ascii(text.back()))
        return std::string(text);
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // QChar::isSpace leaves out the information separators U+001C..U+001F, which count as
    // white space for the trimming users expect from text fields and page markup alike.
    auto is_space = [](QChar c) {
        return c.isSpace() || (c.unicode() >= 0x1c && c.unicode() <= 0x1f);
    };
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && is_space(value[begin])) ++begin;
    while (end > begin && is_space(value[end - 1])) --end;
    if (begin == 0 && end == value.size()) return std::string(text);
    const QByteArray utf8 = value.mid(begin, end - begin).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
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
