// The run's memory of names that did not resolve: which name an address looks up, and the
// client's words given back for later addresses of that name.
#include "http/failed_lookups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/host_scheduler.h"
#include "url/url_rules.h"

namespace tarvilon {
namespace {

// Plain addresses take a short way to their name; every address must still give the name its
// host part does.
TEST(LookupName, IsTheHostPartsNameOnEveryAddress) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://example.org/", "example.org"},
        {"https://example.org", "example.org"},
        {"http://example.org:8080/a?b", "example.org"},
        {"http://example.org?q", "example.org"},
        {"http://example.org#f", "example.org"},
        {"http://a-b.c0.example.:81", "a-b.c0.example."},
        {"http://example.org:/x", "example.org"},
        {"http://Example.ORG/", "example.org"},
        {"HTTP://example.org/", "example.org"},
        {"http://user:pw@example.org/", "example.org"},
        {"http://[::1]:8080/", "[::1]"},
        {"http:///example.org/", "example.org"},
        {"http://example.org\\x/", "example.org"},
        {"http://exa\tmple.org/", "example.org"},
        {"http://example.org ", "example.org"},
        {"http://example.org:8a/", "example.org"},
        {"http://ex_ample.org/", "ex_ample.org"},
        {"http://xn--e1afmkfd.xn--p1ai/", "xn--e1afmkfd.xn--p1ai"},
        {"ftp://example.org/", "example.org"},
        {"http://", ""},
        {"mailto:a@example.org", ""},
        {"http://[::1/", ""},  // rejected by the parser
    };
    for (const auto& [url, name] : cases) {
        EXPECT_EQ(lookup_name(url), name) << url;
        EXPECT_EQ(lookup_name(url), politeness_host(host_part(url).value_or(""))) << url;
    }
}

// A plain address is looked up, and its failure told, as its wire form would be.
TEST(LookupName, PlainAddressesNameTheirHostAsTheirWireForm) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://gone.example/a b?ж", true}, {"https://gone.example:8443", true},
        {"http://gone.example?x", true},     {"http://Gone.example/", false},
        {"http://u@gone.example/", false},   {"http://gone.example\\x/", false},
        {"http://гон.example/", false},      {"http://[::1]/", false},
    };
    FailedLookups lookups;
    lookups.note("http://gone.example/", "Could not resolve host: gone.example");
    for (const auto& [url, plain] : cases) {
        EXPECT_EQ(names_plain_host(url), plain) << url;
        if (!plain) continue;
        const std::optional<std::string> wire = wire_form(url);
        ASSERT_TRUE(wire) << url;
        EXPECT_EQ(lookup_name(url), lookup_name(*wire)) << url;
        EXPECT_EQ(lookups.find(url), lookups.find(*wire)) << url;
    }
}

TEST(FailedLookups, GiveTheWordsBackWithTheNameAsEachAddressSpellsIt) {
    FailedLookups lookups;
    EXPECT_FALSE(lookups.find("http://gone.example/"));
    lookups.note("http://gone.example/a", "Could not resolve host: gone.example");
    lookups.note("http://Other.Example/", "lookup failed");
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"http://gone.example/b", "Could not resolve host: gone.example"},
        {"https://gone.example:8443/?x", "Could not resolve host: gone.example"},
        {"http://GONE.example/", "Could not resolve host: GONE.example"},
        {"http://u@Gone.Example:81/", "Could not resolve host: Gone.Example"},
        {"http://other.example/", "lookup failed"},
        {"http://here.example/", std::nullopt},
        {"http://gone.example.org/", std::nullopt},
    };
    for (const auto& [url, words] : cases) EXPECT_EQ(lookups.find(url), words) << url;
}

}  // namespace
}  // namespace tarvilon
