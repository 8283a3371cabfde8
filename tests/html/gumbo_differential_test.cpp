// The anchors found must be the ones gumbo's HTML5 parser builds, on real pages and on random
// markup. Left out of the random markup, because the crawler follows the tokenizer as a
// browser runs it and gumbo builds a tree by older rules:
//   - `a` tags the tree builder drops: inside `select`, in frameset documents;
//   - `</p>` and `</br>` end SVG and MathML content now; gumbo's older rules keep it open;
//   - end tags at an integration point (`</title>` in SVG) follow foreign-content rules
//     now; gumbo reads them by HTML rules, so SVG documents here have no `title`;
//   - gumbo matches end tags of unknown elements by kind, not by name (`<x><svg></y>`
//     closes the svg there), so the markup has no unknown element names;
//   - foreign content closed from outside is modelled only by the names in
//     HTML_CLOSERS, without scope rules.
// `noscript` is read as ordinary markup (scripting off) by both.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "doc_pages.h"
#include "gumbo_anchors.h"
#include "html/html_anchor_scanner.h"

namespace tarvilon {
namespace {

namespace fs = std::filesystem;

std::string describe(const std::vector<std::string>& ours, const std::vector<std::string>& theirs) {
    std::size_t i = 0;
    while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i]) ++i;
    std::ostringstream s;
    s << ours.size() << " anchors against gumbo's " << theirs.size() << "; first difference at "
      << i << ": '" << (i < ours.size() ? ours[i] : "(none)") << "' against '"
      << (i < theirs.size() ? theirs[i] : "(none)") << "'";
    return s.str();
}

// The pages in shares, each share a test of its own, so that ctest compares them side by side;
// every page falls in exactly one share.
constexpr std::size_t DOC_PAGE_SHARES = 4;

class GumboDocPages : public ::testing::TestWithParam<std::size_t> {};

TEST_P(GumboDocPages, PythonDocumentationPagesGiveTheSameAnchors) {
    const fs::path& root = testing::DOC_PAGES_ROOT;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) GTEST_SKIP() << root << " is absent (package python3-doc)";
    std::size_t compared = 0;
    std::size_t anchors = 0;
    const std::size_t pages =
        testing::for_each_doc_page(root, [&](const fs::path& path, const std::string& html) {
            if (std::hash<std::string>{}(path.generic_string()) % DOC_PAGE_SHARES != GetParam())
                return;
            const auto ours = anchor_hrefs(html);
            const auto theirs = gumbo_anchor_hrefs(html);
            EXPECT_EQ(ours, theirs) << path << ": " << describe(ours, theirs);
            ++compared;
            anchors += ours.size();
        });
    if (pages == 0) GTEST_SKIP() << "no pages under " << root;
    RecordProperty("pages", static_cast<int>(compared));
    RecordProperty("anchors", static_cast<int>(anchors));
}

// Each anchor's text is what the tree puts inside that `a` element.
TEST_P(GumboDocPages, PythonDocumentationPagesGiveTheSameAnchorTexts) {
    const fs::path& root = testing::DOC_PAGES_ROOT;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) GTEST_SKIP() << root << " is absent (package python3-doc)";
    std::size_t anchors = 0;
    const std::size_t pages =
        testing::for_each_doc_page(root, [&](const fs::path& path, const std::string& html) {
            if (std::hash<std::string>{}(path.generic_string()) % DOC_PAGE_SHARES != GetParam())
                return;
            std::vector<std::string> ours;
            for_each_anchor(html, [&](const ScannedAnchor& a) { ours.emplace_back(a.text); });
            const auto theirs = gumbo_anchor_texts(html);
            EXPECT_EQ(ours, theirs) << path << ": " << describe(ours, theirs);
            anchors += ours.size();
        });
    if (pages == 0) GTEST_SKIP() << "no pages under " << root;
    RecordProperty("anchors", static_cast<int>(anchors));
}

INSTANTIATE_TEST_SUITE_P(Shares, GumboDocPages, ::testing::Range<std::size_t>(0, DOC_PAGE_SHARES));

// Random markup from fragments chosen to reach the tokenizer's states and the tree builder's
// switches (text elements, SVG and MathML, breakouts, CDATA, broken tags and references).
class MarkupGenerator {
  public:
    explicit MarkupGenerator(unsigned seed) : _rng(seed) {}

    std::string document(int pieces) {
        _foreign = chance(50);
        std::string out;
        for (int i = 0; i < pieces; ++i) piece(out);
        return out;
    }

  private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(_rng);
    }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }
    template <std::size_t N>
    const char* any(const char* const (&items)[N]) {
        return items[pick(N)];
    }

    std::string value_text() {
        static const char* const parts[] = {
            "x",
            "page.html",
            "/a/b?c=1",
            "#top",
            "&amp;",
            "&copy",
            "&copy=",
            "&copyz",
            "&#x41;",
            "&#65",
            "&#0;",
            "&#x80;",
            "&notit;",
            "&;",
            "&",
            " ",
            "\t",
            "/",
            "\"",
            "'",
            "<",
            ">",
            "=",
            "`",
            "\r\n",
            "\r",
            "é",
            "\xFF",
            "\xE2\x82",
            "&#xD800;",
            "&NotANumber;",
            std::string_view("\0", 1).data(),
        };
        std::string v;
        for (std::size_t n = pick(5); n-- > 0;) {
            const char* p = any(parts);
            if (*p == 0)
                v.push_back('\0');
            else
                v += p;
        }
        return v;
    }

    void attribute(std::string& out, const char* name) {
        out += chance(20) ? " " : (chance(50) ? "\n" : " ");
        out += name;
        if (chance(10)) return;  // no value
        out += chance(10) ? " = " : "=";
        const std::string v = value_text();
        switch (pick(3)) {
            case 0:
                out += "\"" + v + "\"";
                break;
            case 1:
                out += "'" + v + "'";
                break;
            default:
                out += v;
                break;
        }
    }

    void anchor(std::string& out) {
        out += chance(20) ? "<A" : "<a";
        if (chance(30)) attribute(out, "class");
        if (chance(90)) attribute(out, chance(20) ? "HREF" : "href");
        if (chance(10)) attribute(out, "href");
        if (chance(5)) out += " /";
        if (chance(3))
            attribute(out, "title");  // unterminated, but its name is ended
        else
            out += ">";
    }

    void text_element(std::string& out) {
        static const char* const names[] = {"script",  "style",    "textarea", "xmp",   "iframe",
                                            "noembed", "noframes", "SCRIPT",   "title", "Title"};
        static const char* const inner[] = {
            "<a href=in>", "<!--",     "-->",          "<script>", "</script", "</scriptx>",
            "</style",     "</title>", "</",           "<",        "-",        "text",
            "&amp;",       "<!",       "</textarea >", "</xmp>"};
        // Titles stay out of documents with SVG (see the foreign-content note above).
        const std::string name = names[pick(_foreign ? 8 : 10)];
        out += "<" + name + (chance(10) ? "/>" : ">");
        for (std::size_t n = pick(6); n-- > 0;) out += any(inner);
        if (!chance(10)) out += "</" + name + (chance(20) ? " >" : ">");
    }

    void piece(std::string& out) {
        static const char* const markup[] = {
            "<div>",
            "</div>",
            "<p>",
            "<span class=x>",
            "</span>",
            "<b>",
            "</b>",
            "<i>",
            "<table>",
            "<tr>",
            "<td>",
            "</td>",
            "</table>",
            "<ul><li>",
            "</li>",
            "</a>",
            "<!-- c -->",
            "<!--",
            "-->",
            "--!>",
            "<!-->",
            "<!---->",
            "<!",
            "<?php x ?>",
            "</ >",
            "</3",
            "<3",
            "< a href=no>",
            "<!DOCTYPE html>",
            "<!doctype x PUBLIC 'a' 'b'>",
            "text",
            "&amp;",
            "&",
            "&lt;a href=no>",
            "<",
            ">",
            "\r\n",
            "\xFF",
            "<br/>",
            "<img src=x>",
            "<![CDATA[",
            "]]>",
            "<pre>",
            "<h1>",
            "<em>",
            "<code>",
        };
        static const char* const foreign[] = {
            "<svg>",
            "</svg>",
            "<foreignObject>",
            "</foreignObject>",
            "<desc>",
            "</desc>",
            "<math>",
            "</math>",
            "<mi>",
            "</mi>",
            "<![CDATA[",
            "]]>",
            "<font color=1>",
            "<svg/>",
            "<annotation-xml encoding=text/html>",
            "</annotation-xml>",
            "<path/>",
        };
        const std::size_t kind = pick(20);
        if (kind < 6)
            anchor(out);
        else if (kind < 9)
            text_element(out);
        else if (_foreign && kind < 12)
            out += any(foreign);
        else
            out += any(markup);
    }

    std::mt19937 _rng;
    bool _foreign = false;
};

TEST(GumboDifferential, RandomMarkupGivesTheSameAnchors) {
    int mismatches = 0;
    for (unsigned seed = 1; seed <= 3000 && mismatches < 3; ++seed) {
        const std::string html = MarkupGenerator(seed).document(40);
        const auto ours = anchor_hrefs(html);
        const auto theirs = gumbo_anchor_hrefs(html);
        if (ours != theirs) {
            ++mismatches;
            ADD_FAILURE() << "seed " << seed << ": " << describe(ours, theirs) << "\n" << html;
        }
    }
}

}  // namespace
}  // namespace tarvilon
