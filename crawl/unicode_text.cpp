#include "unicode_text.h"

#include <QString>

namespace tarvilon {

std::string trim_unicode(std::string_view text) {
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
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == limit) return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}

}  // namespace tarvilon
