/*
 * Picks the encoding to read a page in by trying sources from strongest to weakest, each returning
 * early. The helpers signal "no answer" with an empty optional, so control simply drops to the
 * next source, and the last return needs no evidence at all.
 */
#include "html/encoding_sniffer.h"

#include <optional>
#include <string>

#include "base/ascii_text.h"
#include "base/encoding_labels.h"
#include "base/utf8.h"
#include "html/legacy_encoding_detector.h"
#include "html/meta_prescan.h"
#include "html/text_decoder.h"

namespace tarvilon {

namespace {

std::string_view trim_ascii(std::string_view text) {
    const char* spaces = " \t\r\n";
    std::size_t begin = text.find_first_not_of(spaces);
    if (begin == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(spaces);
    return text.substr(begin, end - begin + 1);
}

std::optional<SniffedEncoding> byte_order_mark(std::string_view body) {
    if (body.starts_with("\xEF\xBB\xBF")) return SniffedEncoding{ENCODING_UTF8, 3};
    if (body.starts_with("\xFE\xFF")) return SniffedEncoding{ENCODING_UTF16BE, 2};
    if (body.starts_with("\xFF\xFE")) return SniffedEncoding{ENCODING_UTF16LE, 2};
    return std::nullopt;
}

// Merges "no label found" and "found but not decodable" into one empty result, so the caller has a
// single case to fall through on.
std::optional<std::string_view> decodable(std::optional<std::string_view> encoding) {
    if (encoding && !can_decode(*encoding)) return std::nullopt;
    return encoding;
}

}  // namespace

std::optional<std::string> charset_of(std::string_view content_type) {
    std::size_t pos = content_type.find(';');
    // Starting at the first `;` skips the media type. For `text/html; charset="utf-8"`, pos is 9,
    // param is ` charset="utf-8"` and the result is `utf-8`.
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
            // The first charset parameter wins, even when its value is empty; later ones are not
            // looked at.
            return std::string(value);
        }
        pos = next;
    }
    return std::nullopt;
}

SniffedEncoding sniff_encoding(std::string_view body, std::string_view content_type) {
    // Only this branch gives a nonzero bom_size.
    if (std::optional<SniffedEncoding> bom = byte_order_mark(body)) return *bom;
    if (const std::optional<std::string> charset = charset_of(content_type)) {
        if (const auto encoding = decodable(encoding_for_label(*charset))) return {*encoding};
    }
    if (const auto encoding = decodable(prescan_meta_charset(body))) return {*encoding};
    // Plain ASCII is well-formed UTF-8 and stops here, so the guess below sees only bodies with
    // invalid sequences.
    if (is_well_formed_utf8(body)) return {ENCODING_UTF8};
    if (const std::optional<std::string_view> guess = guess_legacy_encoding(body)) return {*guess};
    return {ENCODING_WINDOWS_1251};
}

}  // namespace tarvilon
