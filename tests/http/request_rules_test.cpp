// What a request asks next, from its answers alone: no server, no clock.
#include "http/request_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvilon {
namespace {

constexpr long long NOW = 1'700'000'000;
const std::string START = "http://example.test/a";

// An answer as a table row gives it.
struct Reply {
    int status = 0;
    const char* retry_after = nullptr;  // none when null
    Failure failure = Failure::none;
    bool unanswered = false;                           // a read time-out before any byte
    const char* refresh = nullptr;                     // the Refresh header; none when null
    std::optional<DeclarativeRefresh> page_refresh{};  // the body's meta refresh

    HttpResponse response() const {
        HttpResponse answer;
        if (failure != Failure::none) {
            answer = failed_response(failure, "refused");
            answer.unanswered = unanswered;
            return answer;
        }
        answer.status = status;
        if (retry_after) answer.retry_after = retry_after;
        if (refresh) answer.refresh = refresh;
        answer.page_refresh = page_refresh;
        return answer;
    }
};

// One answer in and the step expected out.
struct Turn {
    Reply answer;
    std::string redirect_to;  // empty: the answer is no redirect
    NextStep expected;
};

Reply status(int code, const char* retry_after = nullptr) { return {code, retry_after}; }
const Reply SILENT{.failure = Failure::read_timeout, .unanswered = true};
Reply refreshing(int code, const char* refresh) { return {.status = code, .refresh = refresh}; }
Reply meta(int code, std::uint32_t delay, const char* url, const char* header = nullptr) {
    return {.status = code, .refresh = header, .page_refresh = DeclarativeRefresh{delay, url}};
}

NextStep verdict() { return {.kind = NextStep::Kind::verdict}; }
NextStep follow(Ask ask, std::string url) {
    return {.kind = NextStep::Kind::follow, .ask = ask, .url = std::move(url)};
}
NextStep anew(Ask ask, std::optional<double> wait = std::nullopt) {
    return {.kind = NextStep::Kind::ask_anew, .ask = ask, .url = START, .wait = wait};
}
NextStep fail(Failure failure, std::string message) {
    return {.kind = NextStep::Kind::fail, .failure = failure, .message = std::move(message)};
}

struct Case {
    const char* name;
    Purpose purpose;
    Ask ask;
    std::vector<Turn> turns;
    std::vector<double> waits{};
};

std::vector<Turn> redirects(int count, Ask ask) {
    std::vector<Turn> turns;
    for (int i = 1; i <= count; ++i) {
        const std::string to = "http://example.test/r" + std::to_string(i);
        turns.push_back({status(302), to, follow(ask, to)});
    }
    return turns;
}

std::vector<Case> cases() {
    // A host label longer than IDNA allows.
    std::string long_host = "http://";
    for (int i = 0; i < 70; ++i) long_host += "ж";
    long_host += "/";
    std::vector<Case> all = {
        {"a check's working HEAD is the verdict",
         Purpose::check,
         Ask::head,
         {{status(200), "", verdict()}}},
        {"a check's refused HEAD is asked anew as a GET, whose answer is the verdict",
         Purpose::check,
         Ask::head,
         {{status(405), "", anew(Ask::get_status)}, {status(404), "", verdict()}}},
        {"the GET after a redirected HEAD goes to the link's own address",
         Purpose::check,
         Ask::head,
         {{status(301), "http://example.test/b", follow(Ask::head, "http://example.test/b")},
          {status(500), "", anew(Ask::get_status)},
          {status(200), "", verdict()}}},
        {"a failed hop is the verdict",
         Purpose::check,
         Ask::head,
         {{Reply{.failure = Failure::connection}, "", verdict()}}},
        {"a check's unanswered HEAD is asked anew once as a GET, whose time-out counts",
         Purpose::check,
         Ask::head,
         {{SILENT, "", anew(Ask::get_status)}, {SILENT, "", verdict()}}},
        {"an unanswered HEAD after a redirect is asked as a GET at the link's own address",
         Purpose::check,
         Ask::head,
         {{status(302), "http://example.test/b", follow(Ask::head, "http://example.test/b")},
          {SILENT, "", anew(Ask::get_status)},
          {status(200), "", verdict()}}},
        {"a HEAD answered too slowly is the verdict: it was answered",
         Purpose::check,
         Ask::head,
         {{Reply{.failure = Failure::read_timeout}, "", verdict()}}},
        {"a HEAD's connection failure is the verdict: a GET would meet the same",
         Purpose::check,
         Ask::head,
         {{Reply{.failure = Failure::connection}, "", verdict()}}},
        {"a single HEAD's time-out is the verdict",
         Purpose::fetch,
         Ask::head,
         {{SILENT, "", verdict()}}},
        {"a rate limit without a time waits 2 s, then 4 s, then is the verdict",
         Purpose::check,
         Ask::head,
         {{status(429), "", anew(Ask::head, 2.0)},
          {status(429), "", anew(Ask::head, 4.0)},
          {status(429), "", verdict()}},
         {2.0, 4.0}},
        {"a rate limit past the bound in all is the verdict",
         Purpose::check,
         Ask::head,
         {{status(503, "10"), "", anew(Ask::head, 10.0)}, {status(503, "25"), "", verdict()}},
         {10.0}},
        {"a 503 without Retry-After is no rate limit: the HEAD is asked as a GET",
         Purpose::check,
         Ask::head,
         {{status(503), "", anew(Ask::get_status)}, {status(503), "", verdict()}}},
        {"a rate limit on the GET after the HEAD asks the GET again",
         Purpose::check,
         Ask::head,
         {{status(404), "", anew(Ask::get_status)},
          {status(429, "0"), "", anew(Ask::get_status, 0.0)},
          {status(200), "", verdict()}},
         {0.0}},
        {"a 2xx whose Refresh sends on at once is followed as a redirect, HEAD and GET alike",
         Purpose::check,
         Ask::head,
         {{refreshing(200, "0; url=/b"), "", follow(Ask::head, "http://example.test/b")},
          {status(404), "", anew(Ask::get_status)},
          {refreshing(204, "0;URL='b'"), "", follow(Ask::get_status, "http://example.test/b")},
          {status(404), "", verdict()}}},
        {"a refresh within 5 s is followed, a page fetch's too",
         Purpose::fetch,
         Ask::get_page,
         {{refreshing(200, "5, http://other.test/x"), "",
           follow(Ask::get_page, "http://other.test/x")},
          {status(200), "", verdict()}}},
        {"a refresh after more than 5 s leaves the page as the answer",
         Purpose::fetch,
         Ask::get_page,
         {{refreshing(200, "6; url=/b"), "", verdict()}}},
        {"a refresh of the page itself is a reload: the page is the answer",
         Purpose::fetch,
         Ask::get_page,
         {{refreshing(200, "0"), "", verdict()}}},
        {"a refresh to the page's own address, fragment or not, is a reload",
         Purpose::check,
         Ask::head,
         {{refreshing(200, "0; url=a#top"), "", verdict()}}},
        {"an error page's refresh is not followed: the error is the answer",
         Purpose::fetch,
         Ask::get_page,
         {{refreshing(404, "0; url=/"), "", verdict()}}},
        {"a refresh a browser would not read is none",
         Purpose::fetch,
         Ask::get_page,
         {{refreshing(200, "soon; url=/b"), "", verdict()}}},
        {"a page's meta refresh within 5 s is followed as a redirect",
         Purpose::fetch,
         Ask::get_page,
         {{meta(200, 0, "/b"), "", follow(Ask::get_page, "http://example.test/b")},
          {meta(200, 5, "http://other.test/"), "", follow(Ask::get_page, "http://other.test/")},
          {meta(200, 6, "/c"), "", verdict()}}},
        {"a Refresh header that a browser reads comes before the page's meta",
         Purpose::fetch,
         Ask::get_page,
         {{meta(200, 0, "/b", "30; url=/c"), "", verdict()}}},
        {"a Refresh header a browser cannot read leaves the page's meta",
         Purpose::fetch,
         Ask::get_page,
         {{meta(200, 0, "/b", "soon"), "", follow(Ask::get_page, "http://example.test/b")}}},
        {"an error page's meta refresh is not followed",
         Purpose::fetch,
         Ask::get_page,
         {{meta(410, 0, "/"), "", verdict()}}},
        {"a page fetch follows redirects, method kept",
         Purpose::fetch,
         Ask::get_page,
         {{status(308), "http://example.test/b", follow(Ask::get_page, "http://example.test/b")},
          {status(200), "", verdict()}}},
        {"a page fetch waits for a rate limit as a check does, at its own address",
         Purpose::fetch,
         Ask::get_page,
         {{status(301), "http://example.test/b", follow(Ask::get_page, "http://example.test/b")},
          {status(503, "3"), "", anew(Ask::get_page, 3.0)},
          {status(429), "", anew(Ask::get_page, 4.0)},
          {status(429), "", verdict()}},
         {3.0, 4.0}},
        {"a page fetch takes an error as it is",
         Purpose::fetch,
         Ask::get_page,
         {
             {status(404), "", verdict()},
         }},
        {"a page fetch takes a 503 without Retry-After as it is",
         Purpose::fetch,
         Ask::get_page,
         {{status(503), "", verdict()}}},
        {"a single HEAD is not asked as a GET",
         Purpose::fetch,
         Ask::head,
         {{status(405), "", verdict()}}},
        {"a redirect to an address the client refuses fails the request",
         Purpose::fetch,
         Ask::get_page,
         {{status(302), long_host, fail(Failure::other, "недопустимое имя хоста: " + long_host)}}},
    };
    Case too_many{"the 31st redirect fails the request", Purpose::check, Ask::head,
                  redirects(30, Ask::head)};
    too_many.turns.push_back(
        {status(302), "http://example.test/r31",
         fail(Failure::too_many_redirects, "Maximum (30) redirects followed")});
    all.push_back(too_many);
    Case refreshes{"refreshes count as redirects", Purpose::fetch, Ask::get_page,
                   redirects(30, Ask::get_page)};
    refreshes.turns.push_back(
        {refreshing(200, "0; url=/r31"), "",
         fail(Failure::too_many_redirects, "Maximum (30) redirects followed")});
    all.push_back(refreshes);
    // A new request counts its redirects from none.
    Case anew_counts{"the GET after a HEAD counts its own redirects", Purpose::check, Ask::head,
                     redirects(20, Ask::head)};
    anew_counts.turns.push_back({status(404), "", anew(Ask::get_status)});
    for (Turn& turn : redirects(30, Ask::get_status)) anew_counts.turns.push_back(turn);
    anew_counts.turns.push_back({status(200), "", verdict()});
    all.push_back(anew_counts);
    return all;
}

TEST(RequestRules, EachAnswerGivesTheNextStep) {
    for (const Case& c : cases()) {
        RequestRules rules(c.purpose, c.ask, START);
        EXPECT_EQ(rules.first_ask(), c.purpose == Purpose::check ? Ask::head : c.ask) << c.name;
        for (std::size_t i = 0; i < c.turns.size(); ++i) {
            const Turn& turn = c.turns[i];
            const std::optional<std::string> redirect_to =
                turn.redirect_to.empty() ? std::nullopt : std::optional(turn.redirect_to);
            const NextStep step = rules.next(turn.answer.response(), redirect_to, NOW);
            EXPECT_EQ(step.kind, turn.expected.kind) << c.name << ", answer " << i;
            EXPECT_EQ(step, turn.expected)
                << c.name << ", answer " << i << ": " << step.url << " " << step.message;
        }
        EXPECT_EQ(rules.waits(), c.waits) << c.name;
    }
}

// Only a check's HEAD waits the shorter time: a GET follows when it goes unanswered.
TEST(RequestRules, OnlyACheckedHeadWaitsTheShorterTime) {
    RequestRules check(Purpose::check, Ask::get_page, START);
    EXPECT_EQ(check.data_wait(15, 5), 5);
    EXPECT_EQ(check.data_wait(2, 5), 2);
    check.next(SILENT.response(), std::nullopt, NOW);
    EXPECT_EQ(check.data_wait(15, 5), 15);
    EXPECT_EQ(RequestRules(Purpose::fetch, Ask::head, START).data_wait(15, 5), 15);
    EXPECT_EQ(RequestRules(Purpose::fetch, Ask::get_page, START).data_wait(15, 5), 15);
}

TEST(RequestRules, TheChainsEndIsKeptForTheCaller) {
    RequestRules rules(Purpose::fetch, Ask::get_page, START);
    EXPECT_EQ(rules.hop_address(), START);
    rules.next(status(301).response(), "http://example.test/b", NOW);
    rules.next(status(302).response(), "http://example.test/c", NOW);
    rules.next(status(200).response(), std::nullopt, NOW);
    EXPECT_EQ(rules.hop_address(), "http://example.test/c");
}

}  // namespace
}  // namespace tarvilon
