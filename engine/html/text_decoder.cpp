#include "html/text_decoder.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

#include "base/encoding_labels.h"
#include "base/utf8.h"

namespace tarvilon {

namespace {

constexpr std::string_view ISO_2022_JP = "ISO-2022-JP";

bool is_utf16(std::string_view encoding) {
    return encoding == ENCODING_UTF16LE || encoding == ENCODING_UTF16BE;
}

// Encodings that give each ASCII byte its ASCII character. ISO-2022-JP does too, except
// after an escape, which is ASCII itself.
bool keeps_ascii(std::string_view encoding) {
    return !is_utf16(encoding) && encoding != ENCODING_REPLACEMENT && encoding != ISO_2022_JP;
}

bool is_ascii(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string user_defined_to_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            text.push_back(c);
        } else {
            append_utf8(text, static_cast<char32_t>(0xF780 + b - 0x80));
        }
    }
    return text;
}

QStringDecoder decoder_for(std::string_view encoding) {
    if (encoding == ENCODING_UTF8)
        return QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    if (encoding == ENCODING_UTF16LE)
        return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
    if (encoding == ENCODING_UTF16BE)
        return QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
    // Stateless: a sequence cut off at the end becomes U+FFFD, not nothing.
    return QStringDecoder(std::string(encoding).c_str(), QStringConverter::Flag::Stateless);
}

}  // namespace

bool can_decode(std::string_view encoding) {
    if (encoding == ENCODING_UTF8 || is_utf16(encoding) || encoding == ENCODING_REPLACEMENT ||
        encoding == ENCODING_X_USER_DEFINED)
        return true;
    return decoder_for(encoding).isValid();
}

std::string decode_text(std::string bytes, std::string_view encoding) {
    if (encoding == ENCODING_UTF8 && is_well_formed_utf8(bytes)) return bytes;
    if (encoding == ENCODING_REPLACEMENT)
        return bytes.empty() ? std::string() : std::string(REPLACEMENT_CHARACTER_UTF8);
    if (keeps_ascii(encoding) && is_ascii(bytes)) return bytes;
    if (encoding == ENCODING_X_USER_DEFINED) return user_defined_to_utf8(bytes);

    QStringDecoder decoder = decoder_for(encoding);
    if (!decoder.isValid()) return repaired_utf8(bytes);
    QString text =
        decoder.decode(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Some converters mark a byte they cannot decode with U+001A, the substitute control,
    // instead of U+FFFD; without a 0x1A byte in the input, every U+001A is such a mark.
    if (!is_utf16(encoding) && encoding != ENCODING_UTF8 &&
        std::memchr(bytes.data(), 0x1A, bytes.size()) == nullptr)
        text.replace(QChar(0x1A), QChar(0xFFFD));
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace tarvilon
