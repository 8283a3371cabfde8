// A refresh's content read as browsers read it.
#include "http/refresh_content.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvilon {
namespace {

// One content string with the result the parser must give for it.
struct Case {
    std::string content;
    std::optional<std::uint32_t> delay;  // none: no refresh at all
    // Left out, it expects a refresh with no URL; in rows without a delay it is never compared.
    std::optional<std::string> url{};
};

TEST(RefreshContent, ReadAsTheHtmlStandardReadsIt) {
    // Fractions are dropped (2.5 gives 2, .5 gives 0), oversized delays clamp to the 32-bit
    // maximum, and "urlx", lacking an equals sign, is itself the URL.
    const std::vector<Case> cases = {
        {"0; url=/next", 0, "/next"},
        {"  3 ;  URL = 'a b.html' tail", 3, "a b.html"},
        {"1,\"/q\"", 1, "/q"},
        {"0 http://h/x", 0, "http://h/x"},
        {"2.5; url=/x", 2, "/x"},
        {".5;url=/x", 0, "/x"},
        {"0; urlx", 0, "urlx"},
        {"0; url /x", 0, "url /x"},
        {"5", 5},
        {"7;  ", 7},
        {"99999999999; url=/", 4294967295u, "/"},
        {"", std::nullopt},
        {"url=/x", std::nullopt},
        {"-1; url=/x", std::nullopt},
        {"5x; url=/x", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<RefreshContent> refresh = parse_refresh_content(c.content);
        // Must be fatal: equal presence here is what makes dereferencing both optionals below
        // valid.
        ASSERT_EQ(refresh.has_value(), c.delay.has_value()) << c.content;
        if (!refresh) continue;
        EXPECT_EQ(refresh->delay_seconds, *c.delay) << c.content;
        EXPECT_EQ(refresh->url, c.url) << c.content;
    }
}

}  // namespace
}  // namespace tarvilon
