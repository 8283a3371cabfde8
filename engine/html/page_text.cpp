#include "html/page_text.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <algorithm>

#include "base/ascii_text.h"
#include "base/utf8.h"

namespace tarvilon {

namespace {

std::string_view trim_ascii(std::string_view text) {
    const char* spaces = " \t\r\n";
    std::size_t begin = text.find_first_not_of(spaces);
    if (begin == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(spaces);
    return text.substr(begin, end - begin + 1);
}

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// ISO-8859-1 to UTF-8: each byte is its own code point.
std::string latin1_to_utf8(std::string body) {
    const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (std::none_of(body.begin(), body.end(), high)) return body;
    std::string text;
    text.reserve(body.size() +
                 static_cast<std::size_t>(std::count_if(body.begin(), body.end(), high)));
    for (char c : body) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> charset_of(std::string_view content_type) {
    std::size_t pos = content_type.find(';');
    while (pos != std::string_view::npos) {
        std::size_t next = content_type.find(';', pos + 1);
        std::string_view param = content_type.substr(
            pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
        std::size_t eq = param.find('=');
        if (eq != std::string_view::npos &&
            equals_ignoring_ascii_case(trim_ascii(param.substr(0, eq)), "charset")) {
            std::string_view value = trim_ascii(param.substr(eq + 1));
            while (!value.empty() && (value.front() == '"' || value.front() == '\''))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == '"' || value.back() == '\''))
                value.remove_suffix(1);
            return std::string(value);
        }
        pos = next;
    }
    return std::nullopt;
}

std::string decode_body(std::string body, std::string_view content_type) {
    const std::optional<std::string> charset = charset_of(content_type);
    // An empty name is one the decoders do not know: UTF-8.
    const std::optional<QStringConverter::Encoding> encoding =
        !charset           ? QStringConverter::Latin1
        : charset->empty() ? QStringConverter::Utf8
                           : QStringConverter::encodingForName(charset->c_str());
    // Most pages need no conversion at all. The decoder would drop one leading byte order
    // mark and keep everything else of well-formed UTF-8 as it is.
    if (encoding == QStringConverter::Latin1) return latin1_to_utf8(std::move(body));
    if (encoding == QStringConverter::Utf8 && is_well_formed_utf8(body)) {
        if (std::string_view(body).starts_with(UTF8_BOM)) body.erase(0, UTF8_BOM.size());
        return body;
    }

    const QByteArray bytes =
        QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size()));
    // Stateless: a sequence cut off at the end of the body becomes U+FFFD, not nothing.
    QStringDecoder decoder(charset->c_str(), QStringConverter::Flag::Stateless);
    if (charset->empty() || !decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace tarvilon
