#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/anchor_text.h"
#include "html/declarative_refresh.h"
#include "html/html_content_model.h"
#include "html/html_tag_names.h"
#include "html/html_tokenizer.h"
#include "html/html_tokens.h"

namespace tarvilon {

// Calls `on_href` with the decoded href value of every `a` start tag that carries an href
// attribute, in document order, as an HTML5 tokenizer produces them. `html` is UTF-8; bytes
// that are not UTF-8 read as U+FFFD.
void for_each_anchor_href(std::string_view html,
                          const std::function<void(std::string_view)>& on_href);

// The same hrefs, collected in document order.
std::vector<std::string> anchor_hrefs(std::string_view html);

// An anchor with an href, once its text is known. Views valid only during the call.
struct ScannedAnchor {
    std::string_view href;  // as for_each_anchor_href gives it
    // What the link shows: its text outside script, style, template, noscript, title,
    // iframe, noembed and noframes, references decoded, a line break (br, the edges of block
    // elements) read as white space, collapsed by AnchorTextBuilder; when that is empty, the
    // alt texts of its images the same way. May be empty.
    std::string_view text;
};

// Calls `on_anchor` for the anchors for_each_anchor_href meets, in the same order, each when
// it ends: at its `</a>`, at the next `<a>` (a browser closes the open link there, so links
// never nest), or at the end of the page.
void for_each_anchor(std::string_view html,
                     const std::function<void(const ScannedAnchor&)>& on_anchor);

// Where a stored href or anchor text stands: in the page that was scanned, or in
// PageLinks::storage when decoding references or collapsing white space changed it. Eight
// bytes, as a page holds many: hrefs and texts come from disjoint parts of the page and are at
// most three times as long as those (a NUL becomes U+FFFD), so a page under
// PAGE_LINKS_MAX_BYTES keeps every offset and size in range.
struct PageTextRange {
    std::uint32_t offset = 0;
    std::uint32_t size : 31 = 0;
    std::uint32_t in_page : 1 = 1;
};
// page_links refuses a larger page (std::length_error); a page body is far smaller.
inline constexpr std::size_t PAGE_LINKS_MAX_BYTES = std::size_t{1} << 29;

// What a page gives its links: the anchors' hrefs, as anchor_hrefs gives them, and the decoded
// href of its first HTML `base` element that has one, which sets the base of every relative
// link of the page, also of the anchors before it. Hrefs and texts are not copied out of the
// page unless they differ from what it spells: they are read with the page the scan read.
struct PageLinks {
    // hrefs[i] is where the href of the ith anchor stands, texts[i] its text
    // (ScannedAnchor::text).
    std::vector<PageTextRange> hrefs;
    std::vector<PageTextRange> texts;
    std::string storage;
    std::optional<std::string> base_href;
    // The first `<meta http-equiv="refresh">` that a browser acts on: outside template and
    // noscript (a browser runs scripts, so it never reads noscript's content as markup),
    // http-equiv in any case, content that parse_declarative_refresh reads.
    std::optional<DeclarativeRefresh> refresh;

    std::size_t size() const { return hrefs.size(); }
    // The href and the text of the ith anchor; `page` is the html page_links read.
    std::string_view href(std::size_t i, std::string_view page) const { return at(hrefs[i], page); }
    std::string_view text(std::size_t i, std::string_view page) const { return at(texts[i], page); }
    // Every href, copied.
    std::vector<std::string> href_list(std::string_view page) const;

  private:
    std::string_view at(const PageTextRange& range, std::string_view page) const {
        return (range.in_page ? page : std::string_view(storage)).substr(range.offset, range.size);
    }
};
PageLinks page_links(std::string_view html);

// Tokenizes a page as a browser would, steered by the content model, and reports the href
// of every `a` start tag as soon as the tag ends; with `on_text`, also that anchor's text
// (ScannedAnchor::text) when the anchor ends, always before the next href. The first base href
// and the first refresh are kept on the way.
class HtmlAnchorScanner final : private HtmlTokenSink {
  public:
    explicit HtmlAnchorScanner(const std::function<void(std::string_view)>& on_href,
                               const std::function<void(std::string_view)>* on_text = nullptr);
    // `html` outlives the scanner's calls: a text may be a view into it.
    void scan(std::string_view html);
    // The href of the first HTML `base` element that has one, once scanned that far.
    const std::optional<std::string>& base_href() const { return _base_href; }
    // The first refresh a browser would act on (PageLinks::refresh), once scanned that far.
    const std::optional<DeclarativeRefresh>& refresh() const { return _refresh; }

  private:
    void on_start_tag(const HtmlStartTag& tag) override;
    void on_end_tag(const HtmlEndTag& tag) override;
    // At the first `base` start tag with an href: keeps the href when it is an HTML element.
    void note_base(const HtmlStartTag& tag);
    void note_refresh(const HtmlStartTag& tag);
    void open_anchor();
    void note_start_tag_in_anchor(const HtmlStartTag& tag, TagNumber number);
    void note_end_tag_in_anchor(TagNumber number);
    void finish_anchor();
    // Every tag reaches the sink inside an anchor whose text is read, as in SVG and MathML; once
    // foreign content cannot open again, fewer do elsewhere.
    void update_filter() {
        const bool in_foreign_content = _model.in_foreign_content();
        if (_foreign_openers_left == 0 && !_foreign_content_over && !in_foreign_content)
            filter_more();
        _tokenizer.set_tags_filtered(!in_foreign_content && !_anchor_open);
    }
    void filter_more();
    void on_characters(std::string_view text) override;
    void on_comment(std::string_view) override {}
    void on_doctype(const HtmlDoctype&) override {}
    void on_end_of_file() override;

    const std::function<void(std::string_view)>& _on_href;
    const std::function<void(std::string_view)>* _on_text;
    HtmlTokenizer _tokenizer;
    HtmlContentModel _model;
    std::optional<std::string> _base_href;
    std::optional<DeclarativeRefresh> _refresh;
    // The svg and math start tags the rest of the page may still hold, as far as its text says.
    std::size_t _foreign_openers_left = 0;
    bool _foreign_content_over = false;  // none left, none open: the tokenizer filters more
    // Open template and noscript elements: a meta inside them refreshes nothing.
    std::uint32_t _template_depth = 0, _noscript_depth = 0;

    // The open anchor, when on_text is given.
    std::string_view _page;
    bool _anchor_open = false;
    AnchorTextBuilder _text, _alt;
    // Elements opened inside it whose text is not shown, by name (InAnchor::hidden).
    std::array<std::uint32_t, 8> _hidden_open{};
    std::uint32_t _hidden = 0;  // their sum
};

}  // namespace tarvilon
