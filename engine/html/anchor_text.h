#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tarvilon {

// A link's text is shown at most this long; a longer one is cut and ends in "…".
inline constexpr std::size_t ANCHOR_TEXT_MAX_CODE_POINTS = 200;

// Whether `part` is a piece of `whole` (std::less orders pointers into unrelated buffers).
inline bool lies_within(std::string_view part, std::string_view whole) {
    const std::less<const char*> before;
    return !before(part.data(), whole.data()) &&
           !before(whole.data() + whole.size(), part.data() + part.size());
}

// Builds the text a link shows from the pieces of text met inside it, as the HTML Standard's
// "strip and collapse ASCII whitespace" does: runs of ASCII white space become one space, none
// at either end; longer than ANCHOR_TEXT_MAX_CODE_POINTS, it is cut on a code point and gets
// "…". A text that one piece of the page already spells that way is kept as a view into the
// page; a copy is made only when collapsing or decoding changed it.
class AnchorTextBuilder {
  public:
    // A new text, of a link in `page` (what a view may point into).
    void start(std::string_view page);
    // Visible text, UTF-8 (the tokenizer's pieces never split a sequence).
    void add(std::string_view piece);
    // Where a browser draws a line break: it reads as white space.
    void add_break() { _pending_space = !empty(); }
    bool empty() const { return _in_page ? _view.empty() : _text.empty(); }
    // The text: a view into the page or into this builder, valid until the next start().
    std::string_view text() const;

  private:
    void append(std::string_view piece);
    void copy_view();

    std::string_view _page;
    std::string_view _view;  // the text while it stands in the page as it is
    bool _in_page = true;
    std::string _text;  // else
    std::size_t _code_points = 0;
    bool _pending_space = false;  // white space seen after some text
    bool _cut = false;
};

}  // namespace tarvilon
