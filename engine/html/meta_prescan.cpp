#include "html/meta_prescan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii_text.h"
#include "base/encoding_labels.h"

// The prescan follows the steps browsers share for reading an encoding from the bytes of a
// page, step by step ("prescan a byte stream", "get an attribute" and the extraction from a
// meta's content), so that a page is read here as it is read there; running off the end of the
// bytes ends it without a result, as it does there.
namespace tarvilon {

namespace {

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Attribute {
    std::string name;
    std::string value;
};

// The bytes being scanned and the scan's position; past the end is "ran out".
class ByteScan {
  public:
    explicit ByteScan(std::string_view bytes) : _bytes(bytes) {}

    bool at_end() const { return _pos >= _bytes.size(); }
    char byte() const { return _bytes[_pos]; }
    // The byte `n` ahead, NUL past the end (never a byte the scan looks for there).
    char peek(std::size_t n) const { return _pos + n < _bytes.size() ? _bytes[_pos + n] : '\0'; }
    void advance(std::size_t n = 1) { _pos += n; }
    bool starts_with(std::string_view s) const { return _bytes.substr(_pos).starts_with(s); }
    // Whether the bytes here match `s` in ASCII letter case.
    bool starts_with_ignoring_case(std::string_view s) const {
        return _pos + s.size() <= _bytes.size() &&
               equals_ignoring_ascii_case(_bytes.substr(_pos, s.size()), s);
    }
    // Moves to the next position holding one of `set`, at or after `from` bytes ahead; false
    // when there is none.
    bool move_to_first_of(std::string_view set, std::size_t from = 0) {
        const std::size_t found = _bytes.find_first_of(set, _pos + from);
        _pos = found == std::string_view::npos ? _bytes.size() : found;
        return found != std::string_view::npos;
    }
    // Moves onto the ">" that ends the first "-->" at or after `from` bytes ahead.
    bool move_past_comment_end(std::size_t from) {
        const std::size_t found = _bytes.find("-->", _pos + from);
        _pos = found == std::string_view::npos ? _bytes.size() : found + 2;
        return found != std::string_view::npos;
    }

  private:
    std::string_view _bytes;
    std::size_t _pos = 0;
};

// Ran out of bytes: the prescan ends without a result.
struct RanOut {};

// "get an attribute": the next attribute of a tag, or nothing at its ">".
std::optional<Attribute> get_attribute(ByteScan& scan) {
    const auto need = [&scan] {
        if (scan.at_end()) throw RanOut{};
    };
    need();
    while (is_space(scan.byte()) || scan.byte() == '/') {
        scan.advance();
        need();
    }
    if (scan.byte() == '>') return std::nullopt;
    Attribute attribute;
    // The name.
    while (true) {
        const char c = scan.byte();
        if (c == '=' && !attribute.name.empty()) {
            scan.advance();
            break;
        }
        if (is_space(c)) {
            while (true) {
                scan.advance();
                need();
                if (!is_space(scan.byte())) break;
            }
            if (scan.byte() != '=') return attribute;
            scan.advance();
            break;
        }
        if (c == '/' || c == '>') return attribute;
        attribute.name.push_back(ascii_lower(c));
        scan.advance();
        need();
    }
    // The value.
    need();
    while (is_space(scan.byte())) {
        scan.advance();
        need();
    }
    const char first = scan.byte();
    if (first == '"' || first == '\'') {
        while (true) {
            scan.advance();
            need();
            if (scan.byte() == first) {
                scan.advance();
                return attribute;
            }
            attribute.value.push_back(ascii_lower(scan.byte()));
        }
    }
    if (first == '>') return attribute;
    attribute.value.push_back(ascii_lower(first));
    while (true) {
        scan.advance();
        need();
        const char c = scan.byte();
        if (is_space(c) || c == '>') return attribute;
        attribute.value.push_back(ascii_lower(c));
    }
}

// The attributes of one <meta>; its encoding when it declares one.
std::optional<std::string_view> meta_encoding(ByteScan& scan) {
    std::vector<std::string> seen;
    bool got_pragma = false;
    std::optional<bool> need_pragma;
    std::optional<std::optional<std::string_view>> charset;  // outer: set at all
    while (std::optional<Attribute> attribute = get_attribute(scan)) {
        if (std::find(seen.begin(), seen.end(), attribute->name) != seen.end()) continue;
        seen.push_back(attribute->name);
        if (attribute->name == "http-equiv") {
            if (attribute->value == "content-type") got_pragma = true;
        } else if (attribute->name == "content") {
            const std::optional<std::string_view> found =
                charset_from_meta_content(attribute->value);
            if (found && !charset) {
                charset = found;
                need_pragma = true;
            }
        } else if (attribute->name == "charset") {
            charset = encoding_for_label(attribute->value);
            need_pragma = false;
        }
    }
    if (!need_pragma || (*need_pragma && !got_pragma) || !charset || !*charset) return std::nullopt;
    const std::string_view encoding = **charset;
    if (encoding == ENCODING_UTF16LE || encoding == ENCODING_UTF16BE) return ENCODING_UTF8;
    if (encoding == ENCODING_X_USER_DEFINED) return ENCODING_WINDOWS_1252;
    return encoding;
}

}  // namespace

std::optional<std::string_view> charset_from_meta_content(std::string_view content) {
    std::size_t pos = 0;
    while (true) {
        std::size_t found = std::string_view::npos;
        for (std::size_t i = pos; i + 7 <= content.size(); ++i) {
            if (equals_ignoring_ascii_case(content.substr(i, 7), "charset")) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos) return std::nullopt;
        pos = found + 7;
        while (pos < content.size() && is_space(content[pos])) ++pos;
        if (pos < content.size() && content[pos] == '=') break;
        // Not followed by "=": look again from here.
    }
    ++pos;
    while (pos < content.size() && is_space(content[pos])) ++pos;
    if (pos == content.size()) return std::nullopt;
    const char first = content[pos];
    if (first == '"' || first == '\'') {
        const std::size_t close = content.find(first, pos + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return encoding_for_label(content.substr(pos + 1, close - pos - 1));
    }
    std::size_t end = pos;
    while (end < content.size() && !is_space(content[end]) && content[end] != ';') ++end;
    return encoding_for_label(content.substr(pos, end - pos));
}

std::optional<std::string_view> prescan_meta_charset(std::string_view page) {
    const std::string_view bytes = page.substr(0, PRESCAN_BYTES);
    ByteScan scan(bytes);
    const auto byte_after = [&](std::size_t n) { return scan.peek(n); };
    try {
        for (; !scan.at_end(); scan.advance()) {
            if (scan.starts_with("<!--")) {
                // The dashes that open the comment may also close it: "<!-->".
                if (!scan.move_past_comment_end(2)) return std::nullopt;
            } else if (scan.starts_with_ignoring_case("<meta") &&
                       (is_space(byte_after(5)) || byte_after(5) == '/')) {
                scan.advance(5);
                if (std::optional<std::string_view> encoding = meta_encoding(scan)) return encoding;
            } else if (scan.starts_with("<") &&
                       (is_ascii_letter(byte_after(1)) ||
                        (byte_after(1) == '/' && is_ascii_letter(byte_after(2))))) {
                // Any other tag: its attributes are read only to be skipped, so that a ">"
                // inside a quoted value does not end it.
                if (!scan.move_to_first_of("\t\n\f\r >")) return std::nullopt;
                while (get_attribute(scan)) {
                }
            } else if (scan.starts_with("<!") || scan.starts_with("</") || scan.starts_with("<?")) {
                if (!scan.move_to_first_of(">", 1)) return std::nullopt;
            }
        }
    } catch (const RanOut&) {
        // The bytes ended inside a tag.
    }
    return std::nullopt;
}

}  // namespace tarvilon
