// Variable checks and content checks against page sources, frames and live bodies of a fake
// browser (the real-page cases are in ContentCheckPageTest.cpp).
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/checks/VariableCheck.h"
#include "core/browser/BrowserElements.h"
#include "core/model/Variable.h"
#include "tests/app/CheckHarness.h"
#include "tests/support/ItemRoundTrip.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A missing variable counts as an empty value: the check warns but still runs the expression, so
// both an empty expression and ^$ pass. An expression that can't be compiled fails the check and
// leaves a warning instead of throwing.
TEST(VariableCheck, MatchesTheVariablesValue)
{
    struct Case {
        const char* name;
        const wchar_t* value; // null: no such variable
        const wchar_t* regex;
        bool passed;
        const wchar_t* condition;
        const wchar_t* warning;
    };
    const Case cases[] = {
        { "digits", L"12345", L"^[0-9]+$", true, L"Variable $id=12345 matches regex(^[0-9]+$)", nullptr },
        { "a letter", L"12a45", L"^[0-9]+$", false, L"Variable $id=12a45 failed to match regex(^[0-9]+$)", nullptr },
        { "empty expression", L"anything", L"", true, L"Variable $id=anything matches regex()", nullptr },
        { "missing variable, empty expression", nullptr, L"", true, L"Variable $id= matches regex()",
            L"Unable to locate variable id specified in Regex Check" },
        { "missing variable, ^$", nullptr, L"^$", true, L"Variable $id= matches regex(^$)",
            L"Unable to locate variable id specified in Regex Check" },
        { "case-sensitive", L"abc", L"ABC", false, L"Variable $id=abc failed to match regex(ABC)", nullptr },
        { "found anywhere", L"xx42yy", L"[0-9]+", true, L"Variable $id=xx42yy matches regex([0-9]+)", nullptr },
        { "unbalanced bracket", L"abc", L"[a-", false, L"Regex failed to execute", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckHarness h;
        // With a null value nothing is put into the map, which is how the missing variable differs
        // from one that is set but empty.
        if (c.value)
            h.document.variables[L"id"] = std::make_shared<Variable>(&h.document, L"id", c.value);
        auto& context = h.add<TestPlayable>(h.script());
        auto& check = h.add<VariableCheck>(context);
        check.setVariableName(L"id");
        check.setRegex(c.regex);
        const auto result = check.check(&context);
        EXPECT_EQ(result->passed, c.passed);
        EXPECT_EQ(result->condition(), c.condition);
        const auto warnings = warningTexts(context);
        if (c.warning) {
            ASSERT_EQ(warnings.size(), 1U);
            EXPECT_EQ(warnings[0], c.warning);
        } else if (std::wstring_view(c.regex) == L"[a-") {
            ASSERT_EQ(warnings.size(), 1U);
            // Calling rfind() with position 0 tests for a prefix. What follows the colon is left
            // unchecked, so the test doesn't depend on the wording of that detail.
            EXPECT_EQ(warnings[0].rfind(L"Unable to execute Regex [a- in VariableCheck: ", 0), 0U);
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

TEST(VariableCheck, ExpandsNameAndExpressionButReportsThemAsStored)
{
    CheckHarness h;
    h.document.variables[L"user7"] = std::make_shared<Variable>(&h.document, L"user7", L"alice");
    h.document.defineVariable(L"n", L"7");
    h.document.defineVariable(L"who", L"ali");
    auto& context = h.add<TestPlayable>(h.script());
    auto& check = h.add<VariableCheck>(context);
    // With n = 7 the name expands to user7, whose value is alice; with who = ali the expression
    // becomes ^ali and matches its start. The condition shows the value found but keeps both
    // placeholders as they were typed.
    check.setVariableName(L"user${n}");
    check.setRegex(L"^${who}");
    const auto result = check.check(&context);
    EXPECT_TRUE(result->passed);
    EXPECT_EQ(result->condition(), L"Variable $user${n}=alice matches regex(^${who})");

    // The round trip comes after check() has run, so it also shows that expanding didn't overwrite
    // the stored name and expression.
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        TestDocument into;
        const auto read = storeAndLoad<VariableCheck>(form, check, into);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->getVariableName(), L"user${n}");
        EXPECT_EQ(read->getRegex(), L"^${who}");
    }
}

// The page: top document with a frame "inner"; the live bodies differ from the sources.
void givePage(MessageBrowser& browser)
{
    auto top = std::make_shared<BrowserElements>(L"http://127.0.0.1/");
    top->setContent("<html><body>Welcome, Caf\xc3\xa9 guest id=17</body></html>");
    auto inner = std::make_unique<BrowserElements>(L"http://127.0.0.1/inner");
    inner->setFrameName(L"inner");
    inner->setContent("<p>Only in the frame</p>");
    top->addChildFrame(std::move(inner));
    browser.elements = top;
    // The frame list gives the hierarchy by id: the top frame has an empty parent and the inner
    // one names "top". The same ids are the keys of the live bodies below.
    browser.frames = { { FrameId { "top" }, FrameId {}, L"", L"http://127.0.0.1/" },
        { FrameId { "inner" }, FrameId { "top" }, L"inner", L"http://127.0.0.1/inner" } };
    browser.bodies["top"] = R"("Welcome, Caf\u00e9 guest id=17<div>Added\r\nBy Script</div>")";
    browser.bodies["inner"] = R"("<p>Only in the frame</p><b>Frame Script</b>")";
}

TEST(ContentCheckItem, SearchesSourcesFramesAndLiveBodies)
{
    struct Case {
        const char* name;
        const wchar_t* pattern;
        std::int16_t type, searchMode;
        bool regex, body, passed;
    };
    // Type 0 passes when the pattern is found and 1 when it is absent; the unknown type 5 passes
    // even though the pattern is absent. Search mode 0 covers the frames as well, 1 the top frame
    // alone, and 3 searches no source, so a pattern that is present isn't found.
    const Case cases[] = {
        { "plain text in the source", L"Welcome", 0, 0, false, false, true },
        { "non-ASCII text", L"Caf\u00e9", 0, 0, false, false, true },
        { "case-sensitive source", L"welcome", 0, 0, false, false, false },
        { "text only in a frame", L"Only in the frame", 0, 0, false, false, true },
        { "top frame only misses the frame", L"Only in the frame", 0, 1, false, false, false },
        { "regex in the source", L"id=[0-9]+", 0, 0, true, false, true },
        { "regex not found", L"id=[a-z]+", 0, 0, true, false, false },
        { "empty pattern is found", L"", 0, 0, false, false, true },
        { "script-added text needs the live body", L"Added", 0, 0, false, false, false },
        { "live body ignores case", L"added", 0, 0, false, true, true },
        { "pattern line breaks removed for the live body", L"Added\r\nBy", 0, 0, false, true, true },
        { "live regex ignores case", L"ADDED.*script", 0, 0, true, true, true },
        { "live body of a frame", L"frame script", 0, 0, false, true, true },
        { "top frame only, live", L"frame script", 0, 1, false, true, false },
        { "not contain, absent", L"Goodbye", 1, 0, false, true, true },
        { "other type never fails", L"Goodbye", 5, 0, false, false, true },
        { "other search mode searches no source", L"Welcome", 0, 3, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckHarness h;
        givePage(h.browser);
        auto& context = h.add<TestPlayable>(h.script());
        auto& check = h.add<ContentCheckItem>(context);
        check.setPattern(c.pattern);
        check.setType(c.type);
        check.setSearchMode(c.searchMode);
        check.setUseRegex(c.regex);
        // The live body is compared without regard to case, the source with it. The pattern
        // "Added\r\nBy" becomes "AddedBy" for the live body, so the body must lose its line breaks
        // as well for the two to meet.
        check.setCheckRuntimeBodyContent(c.body);
        const auto result = check.check(&context);
        EXPECT_EQ(result->passed, c.passed);
        if (result->passed) {
            EXPECT_EQ(result->condition(), L"");
        }
    }
}

TEST(ContentCheckItem, ConditionsTargetsAndErrors)
{
    // One harness serves the whole test, and the settings of each step carry over to the next, so
    // the order of the steps matters.
    CheckHarness h;
    givePage(h.browser);
    h.document.defineVariable(L"who", L"guest");
    auto& context = h.add<TestPlayable>(h.script());
    auto& check = h.add<ContentCheckItem>(context);
    check.setPattern(L"${who}");
    check.setType(ContentCheckItem::TYPE_NOT_CONTAINS);
    // The condition names the requirement that was not met: "guest" is on the page, so "does not
    // contain" fails. The pattern appears expanded here, unlike the expression in a VariableCheck
    // condition.
    EXPECT_EQ(check.check(&context)->condition(), L"Page does not contain pattern guest");
    check.setPattern(L"absent ${who}");
    check.setType(ContentCheckItem::TYPE_CONTAINS);
    EXPECT_EQ(check.check(&context)->condition(), L"Page contains pattern absent guest");

    // A target window naming no browser: nothing is found.
    check.setPattern(L"Welcome");
    context.setTargetWindow(L"popup");
    EXPECT_FALSE(check.check(&context)->passed);
    // The same browser is now registered under the window's name. The page hasn't changed, so the
    // earlier failure came from the lookup of the window alone.
    h.document.browsers[L"popup"] = &h.browser;
    EXPECT_TRUE(check.check(&context)->passed);

    // The raw engine (no frames) skips the live body and still searches the source.
    h.browser.frames.clear();
    check.setCheckRuntimeBodyContent(true);
    EXPECT_TRUE(check.check(&context)->passed);
    // This text exists in the live body alone, so the failure shows that the live body was
    // skipped, while the pass just before came from the source.
    check.setPattern(L"Added");
    EXPECT_FALSE(check.check(&context)->passed);

    // Message boxes: no browser of this build keeps their texts, and the page is not searched.
    check.setCheckMessageBoxes(true);
    check.setPattern(L"Welcome");
    // "Welcome" is in the source and passed above with the same type, so the failure shows that
    // this option replaces the page search and doesn't add to it.
    EXPECT_FALSE(check.check(&context)->passed);
    // Switched off again so that the next check goes back to the page and meets the exception.
    check.setCheckMessageBoxes(false);

    h.browser.throwOnElements = true;
    // The exception must not leave check(): it becomes a failed result whose condition carries the
    // item's id and the exception's text.
    const auto failed = check.check(&context);
    EXPECT_FALSE(failed->passed);
    EXPECT_EQ(
        failed->condition(), format(L"Error occured while checking content (id=%d): browser has gone", check.getId()));
}

TEST(ContentCheckItem, XmlAndArchive)
{
    TestDocument document;
    ContentCheckItem check(&document);
    // A new check starts as "not contains", so the 0 read back at the end must come from the
    // archive and not from the default.
    EXPECT_EQ(check.getType(), ContentCheckItem::TYPE_NOT_CONTAINS);
    check.setPattern(L"a<b");
    check.setType(0);
    check.setSearchMode(1);
    check.setUseRegex(true);
    check.setCheckMessageBoxes(true);
    check.setCheckRuntimeBodyContent(true);
    // The comparison runs from the Pattern element to the end, leaving out what comes before it.
    // The search mode and the message box option have no element in this text, though both were
    // set; the archive round trip below must carry them all the same.
    EXPECT_EQ(check.toXml().substr(check.toXml().find(L"<Pattern>")),
        L"<Pattern>a&lt;b</Pattern>\n<Type>Contains</Type>\n<UseRegex>true</UseRegex>\n"
        L"<RuntimeBodyContent>true</RuntimeBodyContent>\n");
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        TestDocument into;
        const auto read = storeAndLoad<ContentCheckItem>(form, check, into);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->getPattern(), L"a<b");
        EXPECT_EQ(read->getType(), 0);
        EXPECT_EQ(read->getSearchMode(), 1);
        EXPECT_TRUE(read->getUseRegex());
        EXPECT_TRUE(read->getCheckMessageBoxes());
        EXPECT_TRUE(read->getCheckRuntimeBodyContent());
    }
}

} // namespace
