/*
 * Runs a table of JSON payloads through PageEventHook::parseReport and checks which become a
 * report and which are refused with an empty optional. An accepted report has one kind, and that
 * kind decides which of its other fields are filled; the loop checks the unused ones too, so data
 * leaking into the wrong field fails.
 */
#include "core/browser/PageEventHook.h"

#include "core/browser/BrowseEvent.h"
#include "base/Text.h"

#include <gtest/gtest.h>

using namespace ostrel;

// What the page's listeners send is outside input: only the report kinds they make get through,
// each with what it must carry.
TEST(PageEventHook, ReportsAreTakenOnlyInTheShapesTheListenersSend)
{
    using K = PageEventReport::Kind;
    // The raw strings need the delimiter j: a payload with "javascript:go()" contains a
    // parenthesis followed by a quote, which would end a plain raw literal. An empty forms list is
    // still a report and gives the text [], while a missing or non-array one is refused.
    const struct {
        std::string payload;
        std::optional<K> kind;
        std::string forms;
        std::wstring url;
    } cases[] = {
        { R"j({"kind":"mousedown","element":{"tag":"A","innerText":"Search"}})j", K::MouseDown, "", L"" },
        { R"j({"kind":"mouseover","element":{"tag":"P"}})j", K::MouseOver, "", L"" },
        { R"j({"kind":"forms","forms":[["login",[["input","user","","text","ann",false,false]]]]})j", K::Forms,
            R"([["login",[["input","user","","text","ann",false,false]]]])", L"" },
        { R"j({"kind":"forms","forms":[]})j", K::Forms, "[]", L"" },
        { R"j({"kind":"forms","forms":"x"})j", std::nullopt, "", L"" },
        { R"j({"kind":"forms"})j", std::nullopt, "", L"" },
        { R"j({"kind":"javascript","url":"javascript:go()"})j", K::JavascriptLink, "", L"javascript:go()" },
        { R"j({"kind":"javascript","url":"JavaScript:go()"})j", K::JavascriptLink, "", L"JavaScript:go()" },
        { R"j({"kind":"javascript","url":"http://elsewhere/"})j", std::nullopt, "", L"" }, // only what loads nothing
        { R"j({"kind":"javascript","url":7})j", std::nullopt, "", L"" },
        { R"j({"kind":"upload","entries":[["title","notes"],["file",null,"a.txt","text/plain"]]})j", K::Upload, "",
            L"" },
        { R"j({"kind":"upload","entries":{}})j", std::nullopt, "", L"" },
        { R"j({"kind":"mousedown"})j", std::nullopt, "", L"" },
        { R"j({"kind":"keydown","element":{}})j", std::nullopt, "", L"" },
        { "not json", std::nullopt, "", L"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const std::optional<PageEventReport> report = PageEventHook::parseReport(c.payload);
        ASSERT_EQ(report.has_value(), c.kind.has_value());
        if (!report)
            continue;
        EXPECT_EQ(report->kind, *c.kind);
        EXPECT_EQ(report->formsJson, c.forms);
        EXPECT_EQ(report->url, c.url);
        // Both sides are booleans: entries must be present for an upload and empty for the other
        // kinds. The event pointer below follows the same pattern for the two mouse kinds.
        EXPECT_EQ(report->entriesJson.empty(), *c.kind != K::Upload);
        EXPECT_EQ(report->event != nullptr, *c.kind == K::MouseDown || *c.kind == K::MouseOver);
    }
}
