// Shapes of markup that break naive parsers: deep nesting, huge tags, unterminated constructs.
// Each must come out right, and in time linear in its size; bench/tokenizer times them.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "html/html_anchor_scanner.h"
#include "test_os.h"

namespace tarvilon {
namespace {

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

constexpr std::size_t N = 100000;

// A shape may cost this many times what ordinary markup of its size costs. The linear paths stay
// within a few times; each quadratic path these shapes guard against costs hundreds of times.
constexpr double LINEAR_FACTOR = 25;
// Below this much CPU time a shape is too small to tell anything apart.
constexpr double LINEAR_FLOOR_SECONDS = 0.05;

// CPU time of this thread: other work on a loaded machine slows the wall clock, not this.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Ordinary markup of about `size` bytes: paragraphs with text and a link each.
std::string ordinary_markup(std::size_t size) {
    const std::string_view paragraph = "<p class=note>Some text, <a href=/page>a link</a>.</p>\n";
    return repeat(paragraph, size / paragraph.size() + 1);
}

// What `scan` makes of `html`; the test fails when that costs more than LINEAR_FACTOR times
// scanning ordinary markup of the same size, measured just before on the same thread.
template <typename Scan>
std::invoke_result_t<Scan, const std::string&> linear(const std::string& html, Scan scan) {
    const std::string ordinary = ordinary_markup(html.size());
    double started = thread_seconds();
    EXPECT_FALSE(scan(ordinary).empty());
    const double ordinary_cost = thread_seconds() - started;
    started = thread_seconds();
    auto result = scan(html);
    const double cost = thread_seconds() - started;
    if (std::getenv("TARVILON_PRINT_COSTS"))
        std::printf("%9zu bytes: %.4f s, %.1f times ordinary markup\n", html.size(), cost,
                    cost / ordinary_cost);
    // Windows counts a thread's CPU time in ticks of 15.6 ms, too coarse for this bound.
    if (!testing::on_windows()) {
        EXPECT_LT(cost, LINEAR_FACTOR * ordinary_cost + LINEAR_FLOOR_SECONDS)
            << html.size() << " bytes took " << cost << " s of CPU time, ordinary markup "
            << ordinary_cost << " s";
    }
    return result;
}

std::vector<std::string> linear_anchor_hrefs(const std::string& html) {
    return linear(html, [](const std::string& h) { return anchor_hrefs(h); });
}

// The full token stream keeps every attribute, where the anchor scan leaves most out: the
// attribute count of each start tag.
std::vector<std::size_t> linear_attribute_counts(const std::string& html) {
    class Counts final : public HtmlTokenSink {
      public:
        std::vector<std::size_t> counts;
        void on_start_tag(const HtmlStartTag& tag) override {
            counts.push_back(tag.attributes.size());
        }
        void on_end_tag(const HtmlEndTag&) override {}
        void on_characters(std::string_view) override {}
        void on_comment(std::string_view) override {}
        void on_doctype(const HtmlDoctype&) override {}
        void on_end_of_file() override {}
    };
    return linear(html, [](const std::string& h) {
        Counts sink;
        HtmlTokenizer(sink).run(h);
        return sink.counts;
    });
}

TEST(HostileMarkup, DeepNestingNeedsNoStack) {
    EXPECT_EQ(linear_anchor_hrefs(repeat("<div>", N) + "<a href=deep>" + repeat("</div>", N)),
              std::vector<std::string>{"deep"});
    // Inside SVG the content model keeps the nesting; it must stay flat and bounded.
    EXPECT_EQ(linear_anchor_hrefs("<svg>" + repeat("<g>", N) + repeat("</g>", N) +
                                  "</svg><style><a href=hidden></style><a href=after>"),
              std::vector<std::string>{"after"});
    EXPECT_EQ(linear_anchor_hrefs("<svg>" + repeat("<g><text>", N) + "<style><a href=svg></style>"),
              std::vector<std::string>{"svg"});
    EXPECT_EQ(
        linear_anchor_hrefs("<svg>" + repeat("<g><text>", N) + "<p><style><a href=html></style>"),
        std::vector<std::string>{});
}

// Every end tag in foreign content looks for an open element of its name. A stray one matches
// nothing and closes nothing, so the next looks again: each look must not walk the open
// elements (a walk over 4096 of them per `</x>` takes seconds here).
TEST(HostileMarkup, StrayEndTagsInDeepSvg) {
    const std::string stray = repeat("</x>", 250000);
    const std::string deep = "<svg>" + repeat("<g><h>", 2048);
    EXPECT_EQ(linear_anchor_hrefs(deep + stray + "<style><a href=svg></style>"),
              std::vector<std::string>{"svg"});
    EXPECT_EQ(linear_anchor_hrefs(deep + stray + repeat("</h></g>", 1024) +
                                  "</svg><style><a href=hidden></style><a href=after>"),
              std::vector<std::string>{"after"});

    // The `x` is open, but below an integration point with an HTML element open in it: out of
    // reach for every `</x>` above, however deep it lies.
    const std::string blocked =
        "<svg><x><foreignObject><div><svg>" + repeat("<g><h>", 2045) + stray;
    EXPECT_EQ(linear_anchor_hrefs(blocked + "<style><a href=svg></style>"),
              std::vector<std::string>{"svg"});
    EXPECT_EQ(linear_anchor_hrefs(blocked + "</svg><style><a href=html></style>"),
              std::vector<std::string>{});
    EXPECT_EQ(
        linear_anchor_hrefs(blocked + "</svg></div></foreignObject><style><a href=svg></style>"),
        std::vector<std::string>{"svg"});
    EXPECT_EQ(linear_anchor_hrefs(blocked + "</svg></div></foreignObject></x></svg>" +
                                  "<style><a href=hidden></style><a href=after>"),
              std::vector<std::string>{"after"});
}

// A tag with many attributes leaves a big duplicate-name set behind; the tags after it with
// more than a few attributes must not pay for its size (a hash set's clear() does, in time
// proportional to its bucket count: seconds here).
TEST(HostileMarkup, ManyAttributeTagsAfterAHugeOne) {
    std::string huge = "<a";
    for (std::size_t i = 0; i < 500000; ++i) huge += " a" + std::to_string(i);
    huge += " href=first>";
    std::string small = "<a";
    for (char c = 'a'; c <= 'q'; ++c) small += std::string(" ") + c;
    small += " href=x b href=y>";  // the repeated names are dropped, the first value stays
    const std::size_t count = 100000;
    std::vector<std::string> expected(count + 1, "x");
    expected[0] = "first";
    EXPECT_EQ(linear_anchor_hrefs(huge + repeat(small, count)), expected);
    std::vector<std::size_t> counts(count + 1, 18);
    counts[0] = 500001;
    EXPECT_EQ(linear_attribute_counts(huge + repeat(small, count)), counts);
}

TEST(HostileMarkup, HugeTagsKeepFirstAttribute) {
    std::string many = "<a";
    for (std::size_t i = 0; i < N; ++i) many += " a" + std::to_string(i) + "=v";
    EXPECT_EQ(linear_anchor_hrefs(many + " href=last>"), std::vector<std::string>{"last"});
    EXPECT_EQ(linear_attribute_counts(many + " href=last>"), std::vector<std::size_t>{N + 1});
    EXPECT_EQ(linear_attribute_counts("<a" + repeat(" a0", N) + " href=x>"),
              std::vector<std::size_t>{2});
    EXPECT_EQ(linear_anchor_hrefs("<a href=first" + repeat(" href=again", N) + ">"),
              std::vector<std::string>{"first"});
    EXPECT_EQ(linear_anchor_hrefs("<a" + repeat(" a0", N) + " href=x>"),
              std::vector<std::string>{"x"});

    const std::string value(30u << 20, 'v');
    const auto huge = linear_anchor_hrefs("<a href=\"" + value + "\">");
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].size(), value.size());
}

TEST(HostileMarkup, ReferencesStayLinear) {
    EXPECT_EQ(linear_anchor_hrefs("<a href='" + repeat("&", N) + "'>"),
              std::vector<std::string>{std::string(N, '&')});
    const std::string letters(N, 'a');
    EXPECT_EQ(linear_anchor_hrefs("<a href='&" + letters + "'>"),
              std::vector<std::string>{"&" + letters});
    EXPECT_EQ(linear_anchor_hrefs("<a href='" + repeat("&#x1111111111", N / 10) + "'>")[0].size(),
              N / 10 * 3);
}

TEST(HostileMarkup, UnterminatedConstructsEndAtEndOfInput) {
    struct Unterminated {
        const char* open;
        const char* filler;  // repeated; never closes what `open` began
    };
    const Unterminated cases[] = {
        {"<!--", "<a href=x> -- -!"},
        {"<!", "a href=x "},
        {"<?", "a href=x "},
        {"</x", " a=x"},
        {"<!DOCTYPE x PUBLIC \"", "a href=x "},
        {"<a href=x ", "b=c "},
        {"<a href='", "<a href=x>"},
        {"<script><!--<script>", "<a href=x>--"},
        {"<title>", "<a href=x></titl"},
        {"<svg><![CDATA[", "<a href=x>]]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linear_anchor_hrefs(c.open + repeat(c.filler, N)), std::vector<std::string>{})
            << c.open;
    EXPECT_EQ(
        linear_anchor_hrefs(repeat("<", N) + repeat("&", N) + repeat("<!-->", N) + "<a href=x>"),
        std::vector<std::string>{"x"});
}

// Inside an anchor every tag and every piece of text reaches the scanner: its text stops growing
// at the cut, and elements nested in it cost no more than elsewhere.
TEST(HostileMarkup, AnchorTextsStayBoundedAndLinear) {
    const auto linear_texts = [](const std::string& html) {
        return linear(html, [](const std::string& h) {
            std::vector<std::string> texts;
            for_each_anchor(h, [&](const ScannedAnchor& a) { texts.emplace_back(a.text); });
            return texts;
        });
    };
    const std::string cut = repeat("w", 200) + "\u2026";
    // 100 words and the 99 spaces between them, and the 101st word is one code point too many.
    const std::string spaced_cut = repeat("w ", 99) + "w\u2026";
    EXPECT_EQ(linear_texts("<a href=x>" + repeat("w ", 50 * N)),
              std::vector<std::string>{spaced_cut});
    EXPECT_EQ(linear_texts("<a href=x>" + repeat("w&amp;", 20 * N)).at(0).size(), 203u);
    EXPECT_EQ(linear_texts("<a href=x>" + repeat("<b>w", N) + repeat("</b>", N)).at(0), cut);
    EXPECT_EQ(
        linear_texts("<a href=x>" + repeat("<template>", N) + "w" + repeat("</template>", N) + "v"),
        std::vector<std::string>{"v"});
    EXPECT_EQ(linear_texts("<a href=x>" + repeat("<img alt=w>", N)).at(0), spaced_cut);
    EXPECT_EQ(linear_texts(repeat("<a href=x>w", N)).size(), N);
}

}  // namespace
}  // namespace tarvilon
