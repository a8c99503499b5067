// The page's "ostrel" property in the embedded view: given only to documents of the origins the
// user allowed, served from the document, and gone with the document.
#include "ui/browser/CBrowserView.h"
#include "ui/browser/ViewAutomation.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserList.h"
#include "core/browser/OperationResult.h"
#include "core/browser/PageAutomation.h"
#include "core/model/Variable.h"
#include "base/Text.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/browser/BrowserViewTestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace ostrel;
using namespace ostrel::test;
using nlohmann::json;

namespace {

// The fixture server's origin, and the same server under another host name: another origin.
std::string origin() { return OriginAllowList::normalize(HttpFixtureServer::staticFiles().url("")).value_or(""); }
std::string otherOrigin(const std::string& url)
{
    std::string result = url;
    result.replace(result.find("127.0.0.1"), 9, "localhost");
    return result;
}

// The program's document of the page's tests, made before the view is bound to it.
struct AutomationPageDocument {
    FakePreferences preferences;
    COstrelDoc document { &preferences };
};

class ViewAutomationPage : public ::testing::Test, protected AutomationPageDocument, protected ViewOnPage {
protected:
    ViewAutomationPage()
        : ViewOnPage(document)
    {
        document.defineVariable(L"user", L"alice");
    }

    json evaluate(const std::wstring& expression) { return json::parse(view.evaluate({}, expression)); }
    std::wstring variable() { return document.getVariable(L"user")->getValue(); }
};

} // namespace

OSTREL_TEST_LABEL(ViewAutomationPage, browser);

TEST_F(ViewAutomationPage, AnAllowedOriginCallsTheProgramUntilItsFrameMovesToAnotherOrigin)
{
    preferences.strings[std::wstring(prefs::AUTOMATION_ALLOWED_ORIGINS)] = L"https://example.org " + fromUtf8(origin());
    load(fixturePage("login.html"));
    EXPECT_EQ(evaluate(L"typeof window.ostrel"), "object");
    EXPECT_EQ(evaluate(L"ostrel.version"), "30120");
    // The page cannot swap the property for its own.
    EXPECT_EQ(evaluate(L"window.ostrel = 1; typeof window.ostrel"), "object");

    view.executeScript(L"ostrel.setVariable('user', 'bob')");
    ASSERT_TRUE(pumpUntil([&] { return variable() == L"bob"; }));
    view.executeScript(L"ostrel.getVariable('user').then((value) => { window.answer = value; })");
    ASSERT_TRUE(pumpUntil([&] { return evaluate(L"window.answer || ''") == "bob"; }));
    view.executeScript(L"ostrel.result('check', 3, 'it worked')");
    std::shared_ptr<OperationResult> result;
    ASSERT_TRUE(pumpUntil([&] { return (result = document.takeScriptResult()) != nullptr; }));
    EXPECT_EQ(result->getOperation(), L"check");
    EXPECT_EQ(result->getStatus(), 3);
    EXPECT_EQ(result->getOutput(), L"it worked");

    // Another origin in the same view: the new document has no property.
    load(otherOrigin(fixturePage("login.html")));
    EXPECT_EQ(evaluate(L"typeof window.ostrel"), "undefined");
}

TEST_F(ViewAutomationPage, OtherOriginsAndTheirFramesSeeNothingAndTheirCallsAreRefused)
{
    LogCapture capture("ViewAutomation");
    const struct {
        std::string name;
        std::wstring allowed;
    } cases[] = { { "nothing allowed", L"" }, { "another origin allowed", L"http://127.0.0.1:1" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.strings[std::wstring(prefs::AUTOMATION_ALLOWED_ORIGINS)] = c.allowed;
        load(fixturePage("login.html"));
        EXPECT_EQ(evaluate(L"typeof window.ostrel"), "undefined");
        // The bare binding reaches every page; what arrives through it from here is refused.
        const std::size_t before = capture.text().size();
        view.executeScript(L"window.__ostrelAutomation && window.__ostrelAutomation("
                           L"JSON.stringify([1, 'setVariable', 'user', 'mallory']))");
        ASSERT_TRUE(pumpUntil([&] { return capture.text().find("refused", before) != std::string::npos; }));
        EXPECT_EQ(variable(), L"alice");
    }

    // An allowed page holding a frame of another origin: the frame gets nothing, unless its own
    // origin is allowed as well.
    const std::string child = otherOrigin(fixturePage("automation-child.html"));
    const struct {
        std::string name;
        std::wstring allowed;
        std::string frameSees;
    } frames[] = {
        { "frame of another origin", fromUtf8(origin()), "undefined" },
        { "both allowed", fromUtf8(origin() + " " + otherOrigin(origin())), "object" },
    };
    for (const auto& c : frames) {
        SCOPED_TRACE(c.name);
        preferences.strings[std::wstring(prefs::AUTOMATION_ALLOWED_ORIGINS)] = c.allowed;
        load(fixturePage("automation-frame.html?" + child));
        EXPECT_EQ(evaluate(L"typeof window.ostrel"), "object");
        view.executeScript(
            L"window.frameSaw = ''; document.getElementById('child').contentWindow.postMessage('ask', '*')");
        ASSERT_TRUE(pumpUntil([&] { return evaluate(L"window.frameSaw") != ""; }));
        const std::string seen = evaluate(L"window.frameSaw").get<std::string>();
        EXPECT_EQ(seen.substr(0, seen.find('/')), c.frameSees) << seen;
    }
}
