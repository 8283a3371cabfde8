#include "html/anchor_text.h"

#include <array>

namespace tarvilon {

namespace {

constexpr bool is_ascii_white_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
constexpr bool starts_code_point(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

constexpr std::string_view ELLIPSIS = "\u2026";

// The bytes collapsing looks at: ASCII white space and NUL.
constexpr std::array<bool, 256> COLLAPSED = [] {
    std::array<bool, 256> t{};
    for (const char c : {'\t', '\n', '\f', '\r', ' ', '\0'})
        t[static_cast<unsigned char>(c)] = true;
    return t;
}();

// Already collapsed and short enough to be shown as it stands.
bool is_final(std::string_view piece) {
    if (piece.empty() || piece.size() > 4 * ANCHOR_TEXT_MAX_CODE_POINTS) return false;
    if (piece.front() == ' ' || piece.back() == ' ') return false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (!COLLAPSED[static_cast<unsigned char>(piece[i])]) continue;
        // A single space between words stays; the front and back are not spaces.
        if (piece[i] != ' ' || piece[i + 1] == ' ') return false;
    }
    if (piece.size() <= ANCHOR_TEXT_MAX_CODE_POINTS) return true;
    std::size_t code_points = 0;
    for (const char c : piece) code_points += starts_code_point(c);
    return code_points <= ANCHOR_TEXT_MAX_CODE_POINTS;
}

}  // namespace

void AnchorTextBuilder::start(std::string_view page) {
    _page = page;
    _view = {};
    _in_page = true;
    _text.clear();
    _code_points = 0;
    _pending_space = false;
    _cut = false;
}

void AnchorTextBuilder::add(std::string_view piece) {
    if (piece.empty() || _cut) return;
    // The first piece may stand as it is.
    if (_in_page && _view.empty() && !_pending_space && is_final(piece) &&
        lies_within(piece, _page)) {
        _view = piece;
        return;
    }
    if (_in_page) copy_view();
    append(piece);
}

void AnchorTextBuilder::copy_view() {
    _in_page = false;
    _text.assign(_view);
    for (const char c : _view) _code_points += starts_code_point(c);
    _view = {};
}

void AnchorTextBuilder::append(std::string_view piece) {
    for (const char c : piece) {
        if (c == '\0') continue;  // the tree builder drops it from text
        if (is_ascii_white_space(c)) {
            _pending_space = !_text.empty();
            continue;
        }
        if (starts_code_point(c)) {
            if (_code_points + _pending_space >= ANCHOR_TEXT_MAX_CODE_POINTS) {
                _cut = true;
                _text += ELLIPSIS;
                return;
            }
            if (_pending_space) {
                _text += ' ';
                ++_code_points;
                _pending_space = false;
            }
            ++_code_points;
        }
        _text += c;
    }
}

std::string_view AnchorTextBuilder::text() const { return _in_page ? _view : _text; }

}  // namespace tarvilon
