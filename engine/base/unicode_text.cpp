#include "base/unicode_text.h"

#include <QString>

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
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == limit) return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}

Utf8Step decode_utf8_at(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {lead, 1};
    std::size_t need;
    char32_t value;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range, narrower after some leads
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;  // overlong
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;  // overlong
        if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return {std::nullopt, 1};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (pos + i >= text.size() || byte(pos + i) < lo || byte(pos + i) > hi)
            return {std::nullopt, i};
        value = (value << 6) | (byte(pos + i) & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return {value, need + 1};
}

bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = decode_utf8_at(text, i);
        if (!step.code_point) return false;
        i += step.length;
    }
    return true;
}

std::string repaired_utf8(std::string_view text) {
    if (is_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decode_utf8_at(text, i);
        if (step.code_point) {
            out.append(text.substr(i, step.length));
        } else {
            out.append("\xEF\xBF\xBD");  // U+FFFD
        }
        i += step.length;
    }
    return out;
}

bool is_bidi_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace tarvilon
