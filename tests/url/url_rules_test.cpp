#include "url/url_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

namespace tarvilon {
namespace {

using std::nullopt;
using std::optional;
using std::string;

struct SplitCase {
    string url;
    string scheme;
    string host_part;
    bool has_authority;
    string path;
    string params;
    optional<string> query;
    optional<string> fragment;
};

TEST(SplitUrl, Components) {
    const SplitCase cases[] = {
        {"HTTPS://h/a///?q=1#top", "HTTPS", "h", true, "/a///", "", "q=1", "top"},
        {"https://h", "https", "h", true, "", "", nullopt, nullopt},
        {"https://h?#", "https", "h", true, "", "", "", ""},
        {"https://h/a?b#c?d#e", "https", "h", true, "/a", "", "b", "c?d#e"},
        {"https://h/p#f?q", "https", "h", true, "/p", "", nullopt, "f?q"},
        // Tab, LF and CR vanish wherever they stand; leading controls and spaces go.
        {" \x01\x1f ht\ttps://h\n/a\r", "https", "h", true, "/a", "", nullopt, nullopt},
        // Spaces and C0 controls at either end go; DEL is no C0 control.
        {"https://h/a b \x01 ", "https", "h", true, "/a b", "", nullopt, nullopt},
        {"https://h/a\x7f", "https", "h", true, "/a\x7f", "", nullopt, nullopt},
        // In http and https "\" is "/" up to the query: as the slashes and in the path.
        {"http:\\\\h\\a\\b?q\\#f\\", "http", "h", true, "/a/b", "", "q\\", "f\\"},
        {"HTTPS:/\\h\\", "HTTPS", "h", true, "/", "", nullopt, nullopt},
        {"https://u\\p@h/", "https", "u", true, "/p@h/", "", nullopt, nullopt},
        // Elsewhere, and without a scheme, it is text.
        {"ftp://h\\a/b\\c", "ftp", "h\\a", true, "/b\\c", "", nullopt, nullopt},
        {"\\\\h\\x", "", "", false, "\\\\h\\x", "", nullopt, nullopt},
        // Parameters: after the first ";" of the last segment only.
        {"https://h/a;x/b;y;z", "https", "h", true, "/a;x/b", "y;z", nullopt, nullopt},
        {"https://h/a;x/b", "https", "h", true, "/a;x/b", "", nullopt, nullopt},
        {"https://h/a/;p=1?q", "https", "h", true, "/a/", "p=1", "q", nullopt},
        {"https://h/a;", "https", "h", true, "/a", "", nullopt, nullopt},
        // The host part is kept as written: case, user information, port.
        {"https://U:P@Host.EXAMPLE:8080/x", "https", "U:P@Host.EXAMPLE:8080", true, "/x", "",
         nullopt, nullopt},
        {"https://пример.рф/путь", "https", "пример.рф", true, "/путь", "", nullopt, nullopt},
        {"https://ｅｘａｍｐｌｅ.com/", "https", "ｅｘａｍｐｌｅ.com", true, "/", "", nullopt,
         nullopt},
        {"https://[::1]:8080/", "https", "[::1]:8080", true, "/", "", nullopt, nullopt},
        {"http://[v1.x]/", "http", "[v1.x]", true, "/", "", nullopt, nullopt},
        {"https://[a]@h/", "https", "[a]@h", true, "/", "", nullopt, nullopt},
        // After http(s) any number of slashes, none too, leads to the host, as browsers read it.
        {"https:///x", "https", "x", true, "", "", nullopt, nullopt},
        {"http:g", "http", "g", true, "", "", nullopt, nullopt},
        {"http:/h/a/", "http", "h", true, "/a/", "", nullopt, nullopt},
        {"HTTPS:\\/\\h?q", "HTTPS", "h", true, "", "", "q", nullopt},
        {"http:?q#f", "http", "", true, "", "", "q", "f"},
        // Other schemes: no "//", no host part.
        {"mailto:x@h", "mailto", "", false, "x@h", "", nullopt, nullopt},
        {"ftp:/h/a", "ftp", "", false, "/h/a", "", nullopt, nullopt},
        {"ftp:///h", "ftp", "", true, "/h", "", nullopt, nullopt},
        // No scheme: the name must start with a letter and hold only letters, digits, "+-.".
        {"h/path", "", "", false, "h/path", "", nullopt, nullopt},
        {"//h/x", "", "h", true, "/x", "", nullopt, nullopt},
        {"1a:b", "", "", false, "1a:b", "", nullopt, nullopt},
        {"a_b:c", "", "", false, "a_b:c", "", nullopt, nullopt},
        {"svn+ssh.x-y:z", "svn+ssh.x-y", "", false, "z", "", nullopt, nullopt},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.url);
        const optional<UrlParts> p = split_url(c.url);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->scheme, c.scheme);
        EXPECT_EQ(p->host_part, c.host_part);
        EXPECT_EQ(p->has_authority, c.has_authority);
        EXPECT_EQ(p->path, c.path);
        EXPECT_EQ(p->params, c.params);
        EXPECT_EQ(p->query, c.query);
        EXPECT_EQ(p->fragment, c.fragment);
    }
}

TEST(SplitUrl, BracketedHostsThatAreAddresses) {
    for (const char* host : {"[::]", "[::1]", "[1::]", "[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7::]",
                             "[::2:3:4:5:6:7:8]", "[FE80::1%25eth0]", "[::ffff:192.0.2.1]",
                             "[1:2:3:4:5:6:1.2.3.4]", "[v1.x]", "[vF.a:b]", "[::1]:", "[::1]:x"}) {
        EXPECT_TRUE(split_url(string("https://") + host + "/").has_value()) << host;
    }
}

TEST(SplitUrl, Rejected) {
    for (const char* url :
         {// Unbalanced brackets.
          "https://[::1/", "https://::1]/", "https://[a@h/",
          // Bracketed text that is no IPv6 address and no IPvFuture literal.
          "https://[abc]/", "https://[]/", "https://[192.0.2.1]/", "https://[1::2::3]/",
          "https://[:1]/", "https://[1:]/", "https://[1:2:3:4:5:6:7]/",
          "https://[1:2:3:4:5:6:7:8:9]/", "https://[1:2:3:4::5:6:7:8]/", "https://[12345::]/",
          "https://[::1%]/", "https://[::1.2.3]/", "https://[::01.2.3.4]/",
          "https://[1:2:3:4:5:6:7:1.2.3.4]/", "https://[v.x]/", "https://[v1]/", "https://[v1.]/",
          // Brackets in the wrong place.
          "https://x[::1]/", "https://[::1]x/", "https://u@x[::1]/",
          // Characters that NFKC turns into delimiters.
          "https://a\uFF0Fb/", "https://a\u2100b/", "https://h\uFF1A80/", "https://u\uFF20h/",
          "https://h\uFF1F/", "https://h\uFF03/"}) {
        EXPECT_FALSE(split_url(url).has_value()) << url;
        EXPECT_FALSE(host_part(url).has_value()) << url;
    }
    // The NFKC test looks at the host part only.
    EXPECT_TRUE(split_url("https://h/a\uFF0Fb\u2100").has_value());
}

TEST(NormalizeUrl, NormalForm) {
    const std::pair<string, string> cases[] = {
        // The path is requested as written, a trailing "/" and parameters included.
        {"HTTPS://h/a///?q=1#top", "https://h/a///?q=1"},
        {"https://h", "https://h/"},
        {"https://h/docs/", "https://h/docs/"},
        {"https://h/docs", "https://h/docs"},
        {"https://h/a/;p=1", "https://h/a/;p=1"},
        {"https://h/a?", "https://h/a"},
        {"https://h/a/?", "https://h/a/"},
        {"https://h///", "https://h///"},
        {"https://h/?#x", "https://h/"},
        {"https://h/a;", "https://h/a;"},
        {"https://h/a;?", "https://h/a;"},
        {"https://h/a/b/;p?q#f", "https://h/a/b/;p?q"},
        {"https://h/a;x/b/", "https://h/a;x/b/"},
        // Escapes, case in path and query, dot segments stay.
        {"https://h/A/%7e/../b/.?Q=%20&x=/", "https://h/A/%7e/../b/.?Q=%20&x=/"},
        // The host in lower case, as browsers serialise it; user information keeps its case.
        {"HtTp://U:P@H.example:443", "http://U:P@h.example:443/"},
        {"https://WWW.Example.COM/Путь?Q", "https://www.example.com/Путь?Q"},
        {"http://[::FFFF:1]:80/A", "http://[::ffff:1]:80/A"},
        {" \x01https://h/\ta\n/b\r", "https://h/a/b"},
        {"https://h/путь/?q=да", "https://h/путь/?q=да"},
        // Not a web address afterwards, so the crawl's scheme test drops it. A path without
        // its "/" must not turn into a host once "//" is put in front.
        {"mailto:x@h", "mailto:///x@h"},
        {"MAILTO:x", "mailto:///x"},
        {"h/", ":///h/"},
        // An http(s) address names its host after any number of slashes, none too.
        {"https:foo?q", "https://foo/?q"},
        {"http:/h/a/", "http://h/a/"},
        {"HTTP:\\\\h\\a", "http://h/a"},
        {"https:///h", "https://h/"},
        // Escapes that spell UTF-8 outside ASCII are written out, in path, params and query,
        // hex digits in either case; the others stay as written, and the host part is kept.
        {"https://h/%D1%81%D0%B0/%d1%81", "https://h/са/с"},
        {"https://h/a;p=%D1%91?q=%D0%B4%D0%B0&x=%2F", "https://h/a;p=ё?q=да&x=%2F"},
        {"https://h/%E2%82%AC%FF%D1%81%41%7e", "https://h/€%FFс%41%7e"},
        {"https://h/%D1|%D1%41|%ED%A0%80|%C0%AF|%F4%90%80%80|%E2%82",
         "https://h/%D1|%D1%41|%ED%A0%80|%C0%AF|%F4%90%80%80|%E2%82"},
        {"https://h/%%D1%81%D1%8%D1%81", "https://h/%с%D1%8с"},
        {"https://%D1%81:%D1%81@%D1%81/", "https://%D1%81:%D1%81@%D1%81/"},
        // Rejected: returned exactly as given.
        {" https://[abc]/x/#f", " https://[abc]/x/#f"},
        {"HTTPS://a\uFF0Fb/x/", "HTTPS://a\uFF0Fb/x/"},
        {"https://[::1/", "https://[::1/"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_url(in), out) << in;
}

TEST(NormalizeUrl, AsWrittenKeepsEscapesAndSendsTheSameRequest) {
    const std::pair<string, string> cases[] = {
        {"HTTPS://h/%D1%81/?q=%D0%B4#f", "https://h/%D1%81/?q=%D0%B4"},
        {"https://h/%d1%81%2F", "https://h/%d1%81%2F"},
        {"https://h/с", "https://h/с"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_url_as_written(in), out) << in;
    // Both forms of an address are one request on the wire, where escapes are upper-case.
    for (const char* url : {"https://h/%D1%81%D0%B0?q=%E2%82%AC", "https://h/%D1%81%FF%41/с",
                            "https://h/%%D1%81%D1%8", "https://h/a%20b%C2%A0"}) {
        EXPECT_EQ(wire_form(normalize_url(url)), wire_form(normalize_url_as_written(url))) << url;
        EXPECT_EQ(wire_form(normalize_url(url)), wire_form(url)) << url;
    }
}

TEST(SameDomain, ExactHostPartText) {
    struct Case {
        const char* url;
        const char* base;
        bool same;
    };
    const Case cases[] = {
        {"https://h/x", "h", true},
        {"http://h/x", "h", true},  // scheme does not count
        {"//h/x", "h", true},
        {"https://H/", "h", false},
        {"https://h:443/", "h", false},
        {"https://u@h/", "h", false},
        {"https://h./", "h", false},
        {"https://hh/", "h", false},
        {"https://[::1]:80/", "[::1]:80", true},
        {"https://[abc]/", "[abc]", false},  // rejected
    };
    for (const Case& c : cases) EXPECT_EQ(same_domain(c.url, c.base), c.same) << c.url;
}

// RFC 3986 section 5.4, base "http://a/b/c/d;p?q".
TEST(ResolveReference, RfcExamples) {
    const std::pair<string, string> cases[] = {
        // 5.4.1 Normal examples.
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // 5.4.2 Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        // The backward-compatible reading, as browsers have it.
        {"http:g", "http://a/b/c/g"},
    };
    for (const auto& [ref, target] : cases) {
        EXPECT_EQ(resolve_reference("http://a/b/c/d;p?q", ref), optional<string>(target)) << ref;
    }
}

// Where browsers read http(s) references otherwise than the generic syntax does.
TEST(ResolveReference, BackslashesAndControlsAsBrowsersReadThem) {
    struct Case {
        const char* base;
        string reference;
        optional<string> target;
    };
    const Case cases[] = {
        {"https://h/dir/page?x", "\\\\other\\x", "https://other/x"},
        {"https://h/dir/page?x", "/\\other\\x", "https://other/x"},
        {"https://h/dir/page?x", "\\/other", "https://other"},
        {"https://h/dir/page?x", "http:\\\\other\\x", "http://other/x"},
        {"https://h/dir/page?x", "HTTPS:\\\\other", "https://other"},
        {"https://h/dir/page?x", "https:\\x", "https://h/x"},
        {"https://h/dir/page?x", "a\\b?c\\d#e\\f", "https://h/dir/a/b?c\\d#e\\f"},
        {"https://h/dir/page?x", "..\\a\\.\\b", "https://h/a/b"},
        {"https://h/dir/page?x", "\t/\n\\other\r/x", "https://other/x"},
        {"https://h/dir/page?x", " \x01\x1f/a b\x1f \x02", "https://h/a b"},
        {"https://h/dir/page?x", "\x01#top\x01", "https://h/dir/page?x#top"},
        {"https://h/dir/page?x", "/a\x7f", "https://h/a\x7f"},
        {"http://h/dir/page", "\\\\[::1]:8\\x", "http://[::1]:8/x"},
        {"http://h/dir/page", "\\\\[oops\\x", nullopt},
        // Not http(s): the backslash stays text.
        {"ftp://f/dir/p", "\\\\other\\x", "ftp://f/dir/\\\\other\\x"},
        {"https://h/dir/page", "javascript:a\\b", "javascript:a\\b"},
        {"https://h/dir/page", "ftp:\\\\x", "ftp:\\\\x"},
        {"ftp://f/dir/p", "http:\\\\x\\y", "http://x/y"},
        // The base is read the same way.
        {"https:\\\\h\\dir\\p \x01", "q", "https://h/dir/q"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_reference(c.base, c.reference), c.target) << c.base << " " << c.reference;
    }
}

TEST(ResolveReference, WhatRealPagesContain) {
    const string base = "https://h/dir/page?x";
    const std::pair<string, optional<string>> cases[] = {
        // Text is kept as written: spaces, non-ASCII, brackets, escapes.
        {"a b.html", "https://h/dir/a b.html"},
        {"пример?q=да#раздел", "https://h/dir/пример?q=да#раздел"},
        {"a\\..\\b", "https://h/dir/b"},
        {"x]y[z", "https://h/dir/x]y[z"},
        {"%2e%2e/a", "https://h/dir/%2e%2e/a"},
        {"page.html#s", "https://h/dir/page.html#s"},
        {"a\tb\nc", "https://h/dir/abc"},
        {"?", "https://h/dir/page?"},
        {"#", "https://h/dir/page?x#"},
        {"//H:8080", "https://H:8080"},
        {"//u:p@other/./a/../b", "https://u:p@other/b"},
        // Another http(s) scheme names a host after any number of slashes, none too, as the
        // URL Standard reads it; the page's own scheme without "//" is relative.
        {"http:g", "http://g"},
        {"http:/g/x", "http://g/x"},
        {"http:\\\\\\g", "http://g"},
        {"http:///g?q", "http://g?q"},
        {"HTTPS:g", "https://h/dir/g"},
        {"https:/g", "https://h/g"},
        {"https:///g", "https://g"},
        {"///g", "https://g"},
        // Another scheme makes the reference absolute as written, even without a host.
        {"MAILTO:x", "MAILTO:x"},
        {"ftp:/g", "ftp:/g"},
        {"javascript:void(0)", "javascript:void(0)"},
        // Rejected results.
        {"//[abc]/", nullopt},
        {"https://[::1/", nullopt},
        {"//a\uFF0Fb/", nullopt},
    };
    for (const auto& [ref, target] : cases) {
        EXPECT_EQ(resolve_reference(base, ref), target) << ref;
    }
    EXPECT_EQ(resolve_reference("https://h", "g"), optional<string>("https://h/g"));
    EXPECT_EQ(resolve_reference("https://h?q", ""), optional<string>("https://h?q"));
    EXPECT_EQ(resolve_reference("https://[::1]:8/a/b", "../c"),
              optional<string>("https://[::1]:8/c"));
    EXPECT_EQ(resolve_reference("https://[abc]/", "g"), nullopt);
}

// The crawl resolves a page's hrefs with one LinkResolver per page: the address must be the
// normal form of the resolution cut before its "#", and the host part that address's.
TEST(LinkResolver, SameAsResolvingCuttingAndNormalising) {
    const string bases[] = {
        "http://a/b/c/d;p?q", "https://h/dir/page?x", "https://h", "https://u:p@[::1]:8/a/b/",
        "http://H:80", "https://[abc]/", "http://h/a #f", "http://h #f", "ftp://f/a\\b",
        "//h/%D1%81/x", "", "http://?q",
        // Bases the plain references' short way leaves to the general one.
        "http://h/a/./b/c", "http://h/a?q #f", "foo://h/a", "foo:///x", "http://h/a/b/../c"};
    const string references[] = {
        "g", "./g/.", "../../../g", "//g", "?y", "#s", "g;x?y#s", "", "..", "http:g", "HTTPS:g",
        "http:/.//evil/x", "ftp:////x", "MAILTO:x", "//u:p@other/./a/../b#f", "a b#c#d",
        "пример?q=да#раздел", "//[abc]/", "//a\uFF0Fb/", "\t//x/y\n", "//H:8080?", "/a/;p=1/",
        "\\\\g\\x", "/\\g", "http:\\\\g\\", "a\\b?c\\d", " \x01 x \x02", "#y", "?",
        "%D1%81%d0%b0/%2F%FF?q=%D0%B4",
        // The host "[::] " is rejected; cut before "#" it would not be.
        ".///[::] #", "http:/.//[::] #", "foo:/.//[::] #", "//[::1] #", "g #", "http:g/",
        "https:/g/", "http:///g", "///g", "docs/",
        // Plain references with dot segments and empty segments.
        "../a/./b/../c/", "/./a/../", ".", "./", "a/..", "x?", "../../x?y#z", "/a//../b", "...",
        "./..", "a/b/../../..", "%D1%81/../%41", "?#", "g:h", "a/b:c", "a?b:c",
        // Eight bytes and more, which are read eight at a time.
        "section:intro/x", "docs/a:b/c.html", "docs/a.html?q=a:b#c:d", "long/path with/space",
        "pages/a\\b/c.html", "pages/\x7f/c.html", "pages/a/c.html\t",
        "abcdefg:", "abcdefgh:", "abcdefghi", "library/os.path.html#os.path.join",
        // Absolute addresses, most of them the short way's, some left to the general one.
        "https://Host.Example:8080/a/b?q#f", "https://h", "http://h?q", "https://h#f?g",
        "https://h/?", "https://?x", "https://#x", "https://", "http://h/./a", "https://h/a/..",
        "https://u@h/", "https://u:p@h/x", "https://[::1]/x", "https://h%41/", "https:///h/x",
        "http:////h", "http://h/a b", "https://h/\\x", "HTTP://H/x", "Https://h/",
        "https://h/%D1%81?x=%d0%b4", "https://h:/", "https://h/a:b@c?d:e"};
    for (const string& base : bases) {
        const LinkResolver resolver(base);
        // One link for every reference, as the walk resolves a page's hrefs: what an earlier
        // one left in it changes nothing.
        ResolvedLink reused;
        for (const string& reference : references) {
            const optional<string> resolved = resolve_reference(base, reference);
            const optional<ResolvedLink> link = resolver.resolve(reference);
            ASSERT_EQ(link.has_value(), resolved.has_value()) << base << " " << reference;
            ASSERT_EQ(resolver.resolve(reference, reused), link.has_value())
                << base << " " << reference;
            if (!link) continue;
            EXPECT_EQ(reused.address, link->address) << base << " " << reference;
            EXPECT_EQ(reused.written, link->written) << base << " " << reference;
            EXPECT_EQ(reused.host_part(), link->host_part()) << base << " " << reference;
            const string cut = resolved->substr(0, resolved->find('#'));
            const string normal = normalize_url(cut);
            EXPECT_EQ(link->address, normal) << base << " " << reference;
            EXPECT_EQ(link->written, normalize_url_as_written(cut)) << base << " " << reference;
            if (normal.starts_with("http://") || normal.starts_with("https://")) {
                EXPECT_EQ(optional<string>(link->host_part()), host_part(normal))
                    << base << " " << reference;
            }
        }
    }
}

// The address is the one form of each resource; what it is shown as keeps the escapes.
TEST(LinkResolver, AddressInOneSpellingWrittenAsOnThePage) {
    const LinkResolver resolver("https://h/%D1%81/");
    const optional<ResolvedLink> link = resolver.resolve("x%d1%81?q=%D0%B4#f");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->address, "https://h/с/xс?q=д");
    EXPECT_EQ(link->written, "https://h/%D1%81/x%d1%81?q=%D0%B4");
    EXPECT_EQ(link->host_part(), "h");
}

// A page's base element: its href resolved against the page address is the base, unless it
// does not resolve.
TEST(LinkResolver, DocumentBase) {
    const string page = "https://h/dir/page?x";
    struct Case {
        optional<string> base_href;
        const char* reference;
        optional<string> address;
    };
    const Case cases[] = {
        {"/other/", "a", "https://h/other/a"},
        {"sub/", "../a", "https://h/dir/a"},
        {"https://cdn.example/x/", "y?z#f", "https://cdn.example/x/y?z"},
        {"//cdn.example", "y", "https://cdn.example/y"},
        {"\\\\cdn.example\\d\\", "a", "https://cdn.example/d/a"},
        {" /other/p\t", "", "https://h/other/p"},
        {"?y#f", "", "https://h/dir/page?y"},
        {"#f", "a", "https://h/dir/a"},
        {"", "a", "https://h/dir/a"},
        {"/other/", "/abs", "https://h/abs"},
        {"/other/", "http://e/x", "http://e/x"},
        {"http://e/b/", "https:a", "https://a/"},
        // Unparseable: the page address stays the base.
        {"http://[oops/", "a", "https://h/dir/a"},
        {"//[abc]/", "a", "https://h/dir/a"},
        {"//a\uFF0Fb/", "a", "https://h/dir/a"},
        {nullopt, "a", "https://h/dir/a"},
        // A base that is no web address gives no web links.
        {"mailto:x", "a", "mailto:///a"},
    };
    for (const Case& c : cases) {
        const LinkResolver resolver(
            page, c.base_href ? optional<std::string_view>(*c.base_href) : nullopt, "UTF-8");
        const optional<ResolvedLink> link = resolver.resolve(c.reference);
        EXPECT_EQ(link ? optional<string>(link->address) : nullopt, c.address)
            << c.base_href.value_or("(none)") << " " << c.reference;
    }
}

// On a page in a legacy encoding, the query an href writes is sent in that encoding, as browsers
// send it; the path, the host and a query taken over from the page address are not touched.
TEST(LinkResolver, QueryInThePagesEncoding) {
    struct Case {
        const char* encoding;
        string base;
        string reference;
        string address;
        string wire;
    };
    const Case cases[] = {
        {"windows-1251", "http://h/a", "/путь?q=кот", "http://h/путь?q=%EA%EE%F2",
         "http://h/%D0%BF%D1%83%D1%82%D1%8C?q=%EA%EE%F2"},
        {"KOI8-R", "http://h/a", "?q=кот", "http://h/a?q=%CB%CF%D4", "http://h/a?q=%CB%CF%D4"},
        {"IBM866", "https://h/", "https://h/?q=кот", "https://h/?q=%AA%AE%E2",
         "https://h/?q=%AA%AE%E2"},
        // The euro sign is in windows-1251; ü and emoji are not: their "&#N;", escaped.
        {"windows-1251", "http://h/", "?q=€ü😀", "http://h/?q=%88%26%23252%3B%26%23128512%3B",
         "http://h/?q=%88%26%23252%3B%26%23128512%3B"},
        // ASCII is left to the wire form, existing escapes kept.
        {"windows-1251", "http://h/", "?a b=%41&c=д\"", "http://h/?a b=%41&c=%E4\"",
         "http://h/?a%20b=%41&c=%E4%22"},
        // Bytes of a multi-byte encoding that are ASCII stay as they are before the wire form.
        {"Shift_JIS", "http://h/", "?q=本", "http://h/?q=%96{", "http://h/?q=%96%7B"},
        {"x-user-defined", "http://h/", "?q=\uF780ж", "http://h/?q=%80%26%231078%3B",
         "http://h/?q=%80%26%231078%3B"},
        // Pages that send UTF-8.
        {"UTF-8", "http://h/", "?q=кот", "http://h/?q=кот", "http://h/?q=%D0%BA%D0%BE%D1%82"},
        {"UTF-16LE", "http://h/", "?q=кот", "http://h/?q=кот", "http://h/?q=%D0%BA%D0%BE%D1%82"},
        {"replacement", "http://h/", "?q=кот", "http://h/?q=кот", "http://h/?q=%D0%BA%D0%BE%D1%82"},
        // The query of the page address was encoded when it was found.
        {"windows-1251", "http://h/a?q=кот", "#f", "http://h/a?q=кот",
         "http://h/a?q=%D0%BA%D0%BE%D1%82"},
        {"windows-1251", "http://h/a?q=кот", "b", "http://h/b", "http://h/b"},
        // Not a web address: as written.
        {"windows-1251", "http://h/", "mailto:x?subject=кот", "mailto:///x?subject=кот",
         "mailto:///x?subject=%D0%BA%D0%BE%D1%82"},
        // The fragment is dropped, whatever it holds.
        {"windows-1251", "http://h/", "?q=д#кот", "http://h/?q=%E4", "http://h/?q=%E4"},
    };
    for (const Case& c : cases) {
        const optional<ResolvedLink> link = LinkResolver(c.base, c.encoding).resolve(c.reference);
        ASSERT_TRUE(link) << c.encoding << " " << c.reference;
        EXPECT_EQ(link->address, c.address) << c.encoding << " " << c.reference;
        EXPECT_EQ(wire_form(link->address), c.wire) << c.encoding << " " << c.reference;
    }
}

// A base element on a page in a legacy encoding: the links' queries and the one the base href
// writes (which an href without a query takes over) are in the page's encoding.
TEST(LinkResolver, DocumentBaseOnAPageInALegacyEncoding) {
    struct Case {
        const char* base_href;
        const char* reference;
        string address;
    };
    const Case cases[] = {
        {"/other/", "a?q=кот", "http://h/other/a?q=%EA%EE%F2"},
        {"/other/?q=кот", "", "http://h/other/?q=%EA%EE%F2"},
        {"/other/?q=кот", "#f", "http://h/other/?q=%EA%EE%F2"},
        {"/other/?q=кот", "a", "http://h/other/a"},
        {"//cdn.example/x/?q=д", "?r=д", "http://cdn.example/x/?r=%E4"},
        // Unparseable: the page address stays the base, its query as requested.
        {"//[abc]/?q=д", "", "http://h/dir/page?q=кот"},
    };
    for (const Case& c : cases) {
        const optional<ResolvedLink> link =
            LinkResolver("http://h/dir/page?q=кот", c.base_href, "windows-1251")
                .resolve(c.reference);
        ASSERT_TRUE(link) << c.base_href << " " << c.reference;
        EXPECT_EQ(link->address, c.address) << c.base_href << " " << c.reference;
    }
}

TEST(WireForm, HostInAceAndUnsafeBytesEscaped) {
    const std::pair<string, optional<string>> cases[] = {
        {"https://пример.рф/", "https://xn--e1afmkfd.xn--p1ai/"},
        {"https://Пример.РФ:8443/a", "https://xn--e1afmkfd.xn--p1ai:8443/a"},
        {"https://h/a b/путь?q=да да",
         "https://h/a%20b/%D0%BF%D1%83%D1%82%D1%8C?q=%D0%B4%D0%B0%20%D0%B4%D0%B0"},
        {"https://h/a%20b?x=%2F&y=%e2%82%ac", "https://h/a%20b?x=%2F&y=%e2%82%ac"},
        {"https://h/\"<>^`{|}\x7f\x01x?\\", "https://h/%22%3C%3E%5E%60%7B%7C%7D%7F%01x?%5C"},
        {"https://h/a\\b", "https://h/a/b"},
        {"https://h/safe-._~!$&'()*+,;=:@[]/?a=/?", "https://h/safe-._~!$&'()*+,;=:@[]/?a=/?"},
        // A "%" that starts no escape is escaped itself.
        {"https://h/100%?p=%z1%4", "https://h/100%25?p=%25z1%254"},
        {"https://h/a;p=ё", "https://h/a;p=%D1%91"},
        {"https://h/a#фрагмент", "https://h/a"},
        {"https://h/a?#", "https://h/a?"},
        {"https://ю зер:па@роль@пример.рф/",
         "https://%D1%8E%20%D0%B7%D0%B5%D1%80:%D0%BF%D0%B0%40%D1%80%D0%BE%D0%BB%D1%8C@"
         "xn--e1afmkfd.xn--p1ai/"},
        // ASCII hosts and address literals go out in lower case, as a redirect's target too.
        {"https://My_Host.example:80/", "https://my_host.example:80/"},
        {"https://[::1]:8080/x y", "https://[::1]:8080/x%20y"},
        {"http://LocalHost:8/A", "http://localhost:8/A"},
        // Not valid IDNA, or rejected by the parser.
        {"https://при мер.рф/", nullopt},
        {"https://пример%20.рф/", nullopt},
        {"https://[abc]/", nullopt},
    };
    for (const auto& [url, wire] : cases) EXPECT_EQ(wire_form(url), wire) << url;
}

TEST(DisplayForm, PasswordHidden) {
    // TAG stands for the password's eight hex digits.
    const std::pair<string, string> cases[] = {
        {"https://user:secret@h/x?y", "https://user:***~TAG@h/x?y"},
        {"https://a:b:c@h", "https://a:***~TAG@h"},
        {"https://a:b@c@h/", "https://a:***~TAG@h/"},
        {"//u:p@h/", "//u:***~TAG@h/"},
        {"https://u:p@[abc]/", "https://u:***~TAG@[abc]/"},  // rejected, still hidden
        {"HTTPS://пользователь:пароль@пример.рф/", "HTTPS://пользователь:***~TAG@пример.рф/"},
        // An http(s) host after any number of slashes, or "\\" for "/", as splitting reads it.
        {"http:u:p@h/", "http:u:***~TAG@h/"},
        {"HTTP:/u:p@h", "HTTP:/u:***~TAG@h"},
        {"https:\\\\u:p@h\\x", "https:\\\\u:***~TAG@h\\x"},
        {"http:///u:p@h/a:b@c", "http:///u:***~TAG@h/a:b@c"},
        // Nothing to hide.
        {"https://user@h/", "https://user@h/"},
        {"https://user:@h/", "https://user:@h/"},
        {"https://h:8080/", "https://h:8080/"},
        {"https://h/a:b@c", "https://h/a:b@c"},
        {"https://h?u:p@x", "https://h?u:p@x"},
        {"https://h#u:p@x", "https://h#u:p@x"},
        {"mailto:u:p@h", "mailto:u:p@h"},
        {"ftp:/u:p@h", "ftp:/u:p@h"},
        {"", ""},
    };
    const std::regex tag(R"(\*\*\*~[0-9a-f]{8}@)");
    for (const auto& [url, shown] : cases)
        EXPECT_EQ(std::regex_replace(display_form(url), tag, "***~TAG@"), shown) << url;
}

TEST(DisplayForm, TagTellsPasswordsApartAndIsStable) {
    const string a = display_form("http://u:alpha@h/x");
    EXPECT_EQ(display_form("http://u:alpha@h/other"), a.substr(0, a.size() - 1) + "other");
    EXPECT_NE(display_form("http://u:beta@h/x"), a);
    // Only the password's text counts: the same password under another user or host.
    EXPECT_EQ(display_form("http://v:alpha@g/").substr(9, 12), a.substr(9, 12));
    // Showing a shown address again changes nothing, so every front end may apply it.
    EXPECT_EQ(display_form(a), a);
}

}  // namespace
}  // namespace tarvilon
