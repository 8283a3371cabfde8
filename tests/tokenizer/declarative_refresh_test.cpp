// A refresh's content read as a browser reads it, from a meta element or a Refresh header.
#include "html/declarative_refresh.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>


namespace tarvilon {
namespace {

struct RefreshCase {
    const char* content;
    std::optional<DeclarativeRefresh> refresh;
};

DeclarativeRefresh to(std::uint32_t delay, std::string url) { return {delay, std::move(url)}; }
DeclarativeRefresh reload(std::uint32_t delay) { return {delay, std::nullopt}; }

const RefreshCase REFRESH_CASES[] = {
    {"0;URL='x'", to(0, "x")},
    {"0; url=x", to(0, "x")},
    {"5", reload(5)},
    {"5;", reload(5)},
    {"  7  ", reload(7)},
    {"0 ; url = \"x\"", to(0, "x")},
    {"3.5;url=x", to(3, "x")},
    {".5;url=x", to(0, "x")},
    {"1..2.;url=x", to(1, "x")},
    {"0,url=x", to(0, "x")},
    {"0 url=x", to(0, "x")},
    {"0;x", to(0, "x")},
    {"0;'x y'z", to(0, "x y")},
    {"0;url='x", to(0, "x")},
    {"0;url=\"a'b\"", to(0, "a'b")},
    {"0;url=", to(0, "")},
    {"0;url=  x y ", to(0, "x y ")},
    {"0;UrL=x", to(0, "x")},
    {"0;urx", to(0, "urx")},
    {"0;url x", to(0, "url x")},
    {"0;urlx=y", to(0, "urlx=y")},
    {"0;;url=x", to(0, ";url=x")},
    {"0;\t\n\f\rurl=x", to(0, "x")},
    {"007;url=x", to(7, "x")},
    {"99999999999;url=x", to(4294967295u, "x")},
    {"-1;url=x", std::nullopt},
    {"url=x", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"5x;url=y", std::nullopt},
    {"0:url=x", std::nullopt},
    {"+1;url=x", std::nullopt},
    {"\xC2\xA0"
     "0;url=x",
     std::nullopt},
};

TEST(DeclarativeRefresh, ContentIsReadAsTheSharedRefreshStepsRead) {
    for (const RefreshCase& c : REFRESH_CASES)
        EXPECT_EQ(parse_declarative_refresh(c.content), c.refresh) << "'" << c.content << "'";
}

}  // namespace
}  // namespace tarvilon
