// A run's owner: how a run that an error broke off ends, as both front ends tell it.
#include "walk/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "loopback_servers.h"
#include "test_settings.h"

namespace tarvilon {
namespace {

using testing::LoopbackHttp;
using testing::RecordingEvents;
using Lines = std::vector<std::pair<std::string, LogTag>>;

// Breaks off a real walk over a loopback site by throwing from an event callback, and expects
// Run::perform to return normally with the run finished. The outcome is then read two ways: as raw
// facts from the run, and as the closing lines and summary that run_end builds from the results
// gathered so far.
TEST(RunOwner, AnErrorInsideTheWalkEndsTheRunAsBrokenOffAndSaysSo) {
    LoopbackHttp site;
    site.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<a href='/x'>x</a><a href='/a'>a</a>", "text/html");
    });
    site.server().Get("/x", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("gone", "text/html");
    });
    site.server().Get("/a", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<a href='/'>home</a>", "text/html");
    });
    site.start();

    struct Case {
        const char* name;
        std::function<void()> fail;
        // Expected both in the facts and in the closing line. A thrown int carries no message, so
        // that case expects a fixed text.
        std::string what;
    };
    const std::vector<Case> cases = {
        {"a standard exception", [] { throw std::runtime_error("нет памяти"); }, "нет памяти"},
        {"anything else", [] { throw 7; }, "неизвестная ошибка"},
    };
    for (const Case& c : cases) {
        RecordingEvents events;
        // The callback runs inside perform(), so the exception unwinds through the walk itself.
        // Waiting for "[2] " lets the start page be read and the 404 of /x be recorded first.
        events.on_line = [&](const std::string& line) {
            if (line.starts_with("[2] ")) c.fail();
        };
        tarvilon::Run run(events, testing::fast_settings());
        run.perform({site.url("/")});
        EXPECT_TRUE(run.finished()) << c.name;
        const RunFacts facts = run.facts();
        EXPECT_EQ(facts.ending, RunEnding::broke_off) << c.name;
        EXPECT_EQ(facts.failure, c.what) << c.name;
        // The second page counts although the error struck while its line was being reported.
        EXPECT_EQ(facts.pages_visited, 2) << c.name;
        // What was gathered before the error stays, for the report.
        EXPECT_EQ(run.results().broken_count(), 1u) << c.name;

        const RunEnd end = run_end(run.results(), ExportHint::shown);
        Lines lines;
        for (const ClosingLine& line : end.closing_lines) lines.emplace_back(line.text, line.tag);
        const Lines expected = {
            {"", LogTag::none},
            {"Анализ прерван из-за ошибки программы: " + c.what, LogTag::broken},
            {"Нажмите «Выгрузить в Excel» для сохранения отчёта.", LogTag::warn},
        };
        EXPECT_EQ(lines, expected) << c.name;
        EXPECT_EQ(end.summary, "Ошибка  ·  Страниц: 2  ·  Битых: 1  ·  Внешних: 0") << c.name;
        EXPECT_TRUE(end.broke_off) << c.name;
        // Breaking off is an ending of its own, so the flags for the other endings must stay
        // unset.
        EXPECT_FALSE(end.stopped) << c.name;
        EXPECT_FALSE(end.unreachable) << c.name;
    }
}

}  // namespace
}  // namespace tarvilon
