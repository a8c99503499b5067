// Content checks against a real page in the off-screen Chromium engine: the source as received,
// a frame, and the live body after scripts ran, in the page and in its frame.
#include "app/items/checks/ContentCheckItem.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

OSTREL_TEST_LABEL(ContentCheckPage, browser);

TEST(ContentCheckPage, SourceFramesAndLiveBodies)
{
    BoundEngine page;
    EngineDocument& document = page.document;
    ASSERT_TRUE(page.load(HttpFixtureServer::staticFiles().url("/checks/content.html")));
    // The frame cases need the child frame as well as the page, so wait until the engine lists
    // both.
    ASSERT_TRUE(page.pumpUntil([&] { return page.engine.getFrames().size() == 2; }));

    auto& context = static_cast<TestPlayable&>(*document.root().addItem(std::make_unique<TestPlayable>(&document)));
    auto& check = static_cast<ContentCheckItem&>(*context.addItem(std::make_unique<ContentCheckItem>(&document)));
    struct Case {
        const char* name;
        const wchar_t* pattern;
        std::int16_t searchMode;
        bool regex, body, found;
    };
    // The cases work in pairs. "Only in the frame" is found with search mode 0 and missed with
    // mode 1, which stays in the top frame. Text added by script is missed in the source but found
    // once the body flag asks for the live page, where neither the plain text nor the regex has to
    // match its letter case.
    const Case cases[] = {
        { "text in the source", L"Welcome to the shop", 0, false, false, true },
        { "regex in the source", L"Welcome to the \\w+", 0, true, false, true },
        { "text in the frame's source", L"Only in the frame", 0, false, false, true },
        { "top frame only", L"Only in the frame", 1, false, false, false },
        { "script-added text is not in the source", L"Added By Script", 0, false, false, false },
        { "live body, any case", L"added by script", 0, false, true, true },
        { "live body regex", L"ADDED\\s+BY", 0, true, true, true },
        { "live body of the frame", L"frame script", 0, false, true, true },
        { "top frame only, live", L"frame script", 1, false, true, false },
    };
    // One check item serves all cases, so each round sets every option the table varies; a skipped
    // setter would carry the previous case's value over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check.setPattern(c.pattern);
        check.setType(ContentCheckItem::TYPE_CONTAINS);
        check.setSearchMode(c.searchMode);
        check.setUseRegex(c.regex);
        check.setCheckRuntimeBodyContent(c.body);
        const auto result = check.check(&context);
        EXPECT_EQ(result->passed, c.found);
        // The condition is compared only for a failed check, and it quotes the pattern as it was
        // set.
        if (!c.found) {
            EXPECT_EQ(result->condition(), std::wstring(L"Page contains pattern ") + c.pattern);
        }
    }
}

TEST(ContentCheckPage, MessageBoxModeSearchesTheTextsThePageRaisedAndNotThePage)
{
    BoundEngine page;
    EngineDocument& document = page.document;
    ASSERT_TRUE(page.load(HttpFixtureServer::staticFiles().url("/browser/alert.html")));
    // One text comes from the alert and one from the confirm, and the cases search both, so wait
    // until both have been raised.
    ASSERT_TRUE(page.pumpUntil([&] { return page.engine.getMessageBoxTexts().size() == 2; }));

    auto& context = static_cast<TestPlayable&>(*document.root().addItem(std::make_unique<TestPlayable>(&document)));
    auto& check = static_cast<ContentCheckItem&>(*context.addItem(std::make_unique<ContentCheckItem>(&document)));
    // Set once, because every case searches the boxes; search mode and live body stay at their
    // defaults here.
    check.setCheckMessageBoxes(true);
    struct Case {
        const char* name;
        const wchar_t* pattern;
        bool regex, found;
    };
    // Letter case counts here, unlike in the live body search above: "Hello from" is found and
    // "hello from" is not, and as a regex "proceed" misses "Proceed?" while Pro\w+\? matches it.
    const Case cases[] = {
        { "the alert's text", L"Hello from", false, true },
        { "the confirm's text", L"Proceed?", false, true },
        { "letter case counts", L"hello from", false, false },
        { "regex over the boxes", L"Pro\\w+\\?", true, true },
        { "regex letter case counts", L"proceed", true, false },
        { "the page itself is not searched", L"after dialogs", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check.setPattern(c.pattern);
        check.setType(ContentCheckItem::TYPE_CONTAINS);
        check.setUseRegex(c.regex);
        EXPECT_EQ(check.check(&context)->passed, c.found);
    }
}

} // namespace
