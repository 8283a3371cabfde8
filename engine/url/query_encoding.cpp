#include "url/query_encoding.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <optional>

#include "base/encoding_labels.h"
#include "base/utf8.h"

namespace tarvilon {

namespace {

constexpr char HEX[] = "0123456789ABCDEF";

// The bytes an encoder gives, escaped as browsers escape the query of a web address.
void append_escaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'') {
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
}

void append_unrepresentable(std::string& out, char32_t code_point) {
    out += "%26%23";
    out += std::to_string(static_cast<unsigned long>(code_point));
    out += "%3B";
}

// `text` in `encoding`; nothing when some character has no bytes there.
std::optional<std::string> encode_text(std::u32string_view text, std::string_view encoding) {
    std::string bytes;
    if (encoding == ENCODING_X_USER_DEFINED) {
        for (const char32_t c : text) {
            if (c < 0x80) {
                bytes.push_back(static_cast<char>(c));
            } else if (c >= 0xF780 && c <= 0xF7FF) {
                bytes.push_back(static_cast<char>(c - 0xF780 + 0x80));
            } else {
                return std::nullopt;
            }
        }
        return bytes;
    }
    // A fresh encoder each time: once it has met a character it cannot encode, it reports
    // an error for everything after.
    QStringEncoder encoder(std::string(encoding).c_str(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) return std::nullopt;
    const QByteArray encoded =
        encoder.encode(QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())));
    if (encoder.hasError()) return std::nullopt;
    return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

}  // namespace

bool query_needs_encoding(std::string_view encoding) {
    return encoding != ENCODING_UTF8 && encoding != ENCODING_UTF16LE &&
           encoding != ENCODING_UTF16BE && encoding != ENCODING_REPLACEMENT;
}

std::string encode_query(std::string_view query, std::string_view encoding) {
    if (!query_needs_encoding(encoding)) return std::string(query);
    std::string out;
    out.reserve(query.size() * 2);
    std::size_t pos = 0;
    while (pos < query.size()) {
        if (static_cast<unsigned char>(query[pos]) < 0x80) {
            out.push_back(query[pos++]);
            continue;
        }
        // The run of non-ASCII characters here, encoded at once: a stateful encoding then
        // switches in and out once for the run.
        std::u32string run;
        while (pos < query.size() && static_cast<unsigned char>(query[pos]) >= 0x80) {
            const Utf8Step step = decode_utf8_at(query, pos);
            run.push_back(step.code_point.value_or(U'\uFFFD'));
            pos += step.length;
        }
        if (const std::optional<std::string> bytes = encode_text(run, encoding)) {
            append_escaped(out, *bytes);
            continue;
        }
        // Some character of the run has no bytes in the encoding: one character at a time.
        for (const char32_t c : run) {
            if (const std::optional<std::string> bytes =
                    encode_text(std::u32string_view(&c, 1), encoding))
                append_escaped(out, *bytes);
            else
                append_unrepresentable(out, c);
        }
    }
    return out;
}

}  // namespace tarvilon
