// A fetched page's meta refresh, as the page fetch looks for it in the body.
#include "html/page_refresh.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvilon {
namespace {

struct Case {
    // Raw bytes as fetched, not yet decoded; content_type settles how they are read.
    std::string body;
    std::string content_type;
    // No value means the page has no refresh. That differs from a refresh without an address, such
    // as content='3', which has a delay of 3 and an empty second member.
    std::optional<DeclarativeRefresh> refresh;
};

// Letter case in names and values is ignored and character references are decoded before
// comparing, so r&#101;fresh is refresh. Whitespace inside the value is kept, so ' refresh' does
// not match.
TEST(PageRefresh, TheFirstMetaABrowserActsOnInAnySpelling) {
    // The address is expected just as the page writes it, not resolved against the page's own
    // address.
    const DeclarativeRefresh to_b{0, "/b"};
    // The first refresh is final: after content='3' the later one to /c is not used. Words such as
    // fresh, equivalent or a stray quiv in the text must neither count as a refresh nor hide a
    // real one after them. A tag inside noscript is passed over. In the last row the bytes EF F3
    // F2 FC are путь in windows-1251, so the address comes out as UTF-8.
    const std::vector<Case> cases = {
        {"<meta http-equiv=refresh content='0; url=/b'>", "text/html", to_b},
        {"<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"0;URL=/b\">", "text/html", to_b},
        {"<Meta Http-Equiv='Refresh' content='0; url=/b'>", "text/html", to_b},
        {"<p>x</p><meta http-equiv=refresh content='3'><meta http-equiv=refresh content='0;/c'>",
         "text/html", DeclarativeRefresh{3, std::nullopt}},
        {"<noscript><meta http-equiv=refresh content='0; url=/b'></noscript>", "text/html",
         std::nullopt},
        {"<p>Refresh the page, or see http-equiv in the manual</p>", "text/html", std::nullopt},
        {"<meta name=refresh content='0; url=/b'>", "text/html", std::nullopt},
        {"<p>fresh</p>", "text/html", std::nullopt},
        {"<p>equivalent</p><meta http-equiv=refresh content='0; url=/b'>", "text/html", to_b},
        {"<meta HTTP-Equiv=REFRESH content='0; url=/b'>", "text/html", to_b},
        {"quiv<meta http-equiv=refresh content='0; url=/b'>", "text/html", to_b},
        {"<meta Http-EQuiv=ReFrEsH content='0; url=/b'>", "text/html", to_b},
        {"<meta http-equiv\n=\t'refresh' content='0; url=/b'>", "text/html", to_b},
        {"<meta http-equiv='&#x52;&#x45;&#x46;&#x52;&#x45;&#x53;&#x48;' content='0; url=/b'>",
         "text/html", to_b},
        {"<meta http-equiv='r&#101;fresh' content='0; url=/b'>", "text/html", to_b},
        {"<meta http-equiv=X-UA-Compatible content=IE=edge><p>refresh</p>", "text/html",
         std::nullopt},
        {"<meta http-equiv=' refresh' content='0; url=/b'>", "text/html", std::nullopt},
        // Decoded as the walk decodes the page: the address in its own letters.
        {"<meta http-equiv=refresh content='0; url=/\xEF\xF3\xF2\xFC'>",
         "text/html; charset=windows-1251", DeclarativeRefresh{0, "/путь"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page_refresh(c.body, c.content_type), c.refresh) << c.body;
}

}  // namespace
}  // namespace tarvilon
