#include "link_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvilon {
namespace {

// Only http and https lead anywhere, without user information, with what a target cannot hold
// percent-encoded; escapes already there stay.
TEST(LinkTarget, HttpAddressesLeadWhereTheyShowWithoutUserInformation) {
    struct Case {
        std::string shown;
        std::optional<std::string> target;
    };
    const std::vector<Case> cases = {
        {"https://example.com/a?b=c&d", "https://example.com/a?b=c&d"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"HTTPS://Example.com/Path", "https://Example.com/Path"},
        // A hidden password is no password to send, nor is the user name needed.
        {"https://bob:***~0123abcd@other.example/x", "https://other.example/x"},
        {"https://anna@example.com/", "https://example.com/"},
        // The host the link really goes to, not the one its user information names.
        {"https://trusted.example@evil.example/", "https://evil.example/"},
        {"https://a@b@evil.example", "https://evil.example"},
        {"https://example.com/p@q", "https://example.com/p@q"},
        {"https://example.com/a b\"<>\\^`{|}[]",
         "https://example.com/a%20b%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
        {"https://example.com/%41%zz%4", "https://example.com/%41%25zz%254"},
        {"https://example.com/путь", "https://example.com/%D0%BF%D1%83%D1%82%D1%8C"},
        {"https://example.com/\x01\x7F\xFF", "https://example.com/%01%7F%FF"},
        {"https://example.com/x#part", "https://example.com/x#part"},
        // Not http: no hyperlink.
        {"ftp://files.example/a", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"mailto:a@example.com", std::nullopt},
        {"httpx://example.com/", std::nullopt},
        {"Таймаут", std::nullopt},
        {"", std::nullopt},
        {" https://example.com/", std::nullopt},
        // No host, or one the writer would spoil by escaping its brackets.
        {"https://", std::nullopt},
        {"https://user@/x", std::nullopt},
        {"http://[::1]:8080/", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(link_target(c.shown), c.target) << c.shown;
}

TEST(LinkTarget, TargetsLongerThanTheSpreadsheetOpensAreNone) {
    const std::string prefix = "https://example.com/";
    const std::string at_limit = prefix + std::string(MAX_LINK_CHARS - prefix.size(), 'a');
    EXPECT_EQ(link_target(at_limit), at_limit);
    EXPECT_EQ(link_target(at_limit + "a"), std::nullopt);
    // Counted as written into the file, escapes included.
    const std::string escaped = prefix + std::string(MAX_LINK_CHARS - prefix.size() - 2, 'a') + " ";
    EXPECT_EQ(link_target(escaped), std::nullopt);
}

}  // namespace
}  // namespace tarvilon
