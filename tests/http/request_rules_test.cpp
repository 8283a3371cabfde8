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

    HttpResponse response() const {
        HttpResponse answer;
        if (failure != Failure::none) return failed_response(failure, "refused");
        answer.status = status;
        if (retry_after) answer.retry_after = retry_after;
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
         {{status(302), long_host, fail(Failure::other, "Недопустимое имя хоста: " + long_host)}}},
    };
    Case too_many{"the 31st redirect fails the request", Purpose::check, Ask::head,
                  redirects(30, Ask::head)};
    too_many.turns.push_back(
        {status(302), "http://example.test/r31",
         fail(Failure::too_many_redirects, "Maximum (30) redirects followed")});
    all.push_back(too_many);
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
