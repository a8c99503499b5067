// Scripts of page items played end to end in headless Chromium: form populators and navigations
// against the login fixture, through the engine's play protocol.
#include "core/browser/ClickItem.h"
#include "core/browser/ElementReference.h"
#include "core/browser/Execute.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"
#include "core/browser/Response.h"
#include "core/engine/ResponseError.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace ostrel;
using namespace ostrel::test;
using nlohmann::json;

namespace {

// A play harness whose document plays in an engine of the shared browser, on the login page.
class PagePlay : public ::testing::Test, protected PlayOnPage {
protected:
    // Counts each announcement by item id, so a test can tell an item played once from one played
    // twice or not at all. Tests start on the login page unless they load another.
    PagePlay()
    {
        m_played = harness.document.itemPlayedSignal.connect([this](Playable* item) { ++played[item->getId()]; });
        load(fixturePage("login.html"));
    }

    std::vector<std::wstring> warnings(Playable& item) { return playWarnings(item); }
    // The order of calls in a test becomes the order of play. The name and value pairs become the
    // populator's sub-items, in the order given.
    FormPopulator& populator(
        const std::wstring& formName, std::initializer_list<std::pair<std::wstring, std::wstring>> values)
    {
        auto& item = harness.add<FormPopulator>(harness.script());
        item.setFormName(formName);
        item.setQuiescenceTimeMs(100);
        for (const auto& [name, value] : values)
            harness.add<FormValue>(item, name, value, false);
        return item;
    }
    Navigation& navigation(int type, const std::wstring& value, const std::wstring& filter = L"")
    {
        auto& item = harness.add<Navigation>(harness.script(), nullptr);
        // The type has to come first, because value and filter go to the reference that is
        // selected at that moment.
        item.selectReferenceType(type);
        item.setReferenceValue(value);
        item.setFilterType(filter);
        item.setQuiescenceTimeMs(100);
        return item;
    }

    std::map<long, int> played; // item id -> times announced as played

private:
    // Declared after the map, so it is destroyed first and the handler cannot write into a map
    // that is gone.
    boost::signals2::scoped_connection m_played;
};

} // namespace

OSTREL_TEST_LABEL(PagePlay, browser);

TEST_F(PagePlay, LoginFormFilledByPopulatorAndSubmittedByButtonNavigation)
{
    // The box, the list and the radio group are filled by value like the text fields: yes, fr and
    // l all turn up in the submitted address. Only forged does not, since token is a hidden field.
    auto& fill = populator(L"login",
        { { L"user", L"alice" }, { L"password", L"s3cret" }, { L"token", L"forged" }, { L"remember", L"yes" },
            { L"lang", L"fr" }, { L"size", L"l" } });
    auto& signIn = navigation(ElementReference::REFERENCE_TYPE_TEXT, L"Sign in", L"Buttons");
    play();
    EXPECT_TRUE(warnings(fill).empty());
    EXPECT_TRUE(warnings(signIn).empty());
    EXPECT_EQ(played[signIn.getId()], 1);
    EXPECT_EQ(played[fill.getId()], 1);
    // The hidden field kept its value: hidden fields are left alone by default.
    EXPECT_EQ(toUtf8(browser.getCurrentLocation()),
        fixturePage("welcome.html") + "?user=alice&password=s3cret&token=t0&remember=yes&lang=fr&size=l");
}

TEST_F(PagePlay, PopulatorsFindFormsByRegexAndByIndexInAVariableAndSubmit)
{
    // The form index is text that is resolved during play, so the variable becomes 1. It leads to
    // the same form that the pattern lo.in finds by name, as one submitted address carries the
    // values of both populators.
    harness.document.defineVariable(L"which", L"1");
    auto& byRegex = populator(L"lo.in", { { L"password", L"pw" } });
    byRegex.setUseRegex(true);
    auto& byIndex = populator(L"", { { L"user", L"bob" }, { L"size", L"checked" } });
    byIndex.setFormIndex(L"${which}");
    // Without this the hidden token would keep t0, and the value t1 added below would not be
    // written.
    byIndex.setIgnoreHiddenFields(false);
    harness.add<FormValue>(byIndex, L"token", L"t1", false);
    byIndex.setSubmit(true);
    play();
    EXPECT_TRUE(warnings(byRegex).empty());
    EXPECT_TRUE(warnings(byIndex).empty());
    // The password comes from the first populator, user and token from the second. Nothing sets
    // lang, so it keeps en, and the unticked remember box is not submitted at all.
    EXPECT_EQ(toUtf8(browser.getCurrentLocation()),
        fixturePage("welcome.html") + "?user=bob&password=pw&token=t1&lang=en&size=s");
}

TEST_F(PagePlay, NavigationsFollowLinksClickButtonsAndWarnWhenNothingMatches)
{
    struct Case {
        const char* label;
        int type;
        const wchar_t* value;
        const wchar_t* filter;
        const char* location; // after play; empty: the login page stays
        const wchar_t* warning; // empty: none
    };
    // A failed text reference is reported as a link not found, the other types as a reference that
    // could not be resolved. The filter is printed as it is, so an empty one leaves two spaces in
    // the message. The script document.title yields a string and no element, hence its warning.
    const Case cases[] = {
        { "link by text", 0, L"Welcome", L"Links", "welcome.html?via=link", L"" },
        // Not a button: the element search fails and the link of that text is followed instead.
        { "link text fallback", 0, L"Welcome", L"Buttons", "welcome.html?via=link", L"" },
        { "no such text", 0, L"Nowhere", L"", "", L"Could not find link Nowhere on current page" },
        { "no such name", 1, L"nothing", L"", "",
            L"Unable to resolve navigation type NameOrIdReference with reference nothing with filter  to page "
            L"element" },
        { "script yields nothing", 2, L"document.title", L"All", "",
            L"Unable to resolve navigation type JavascriptReference with reference document.title with filter All to "
            L"page "
            L"element" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An earlier case may have left the login page, and its item would play again if the
        // script were not cleared.
        load(fixturePage("login.html"));
        harness.script().clear();
        auto& item = navigation(c.type, c.value, c.filter);
        play();
        // Comparing whole lists also proves that there is exactly one warning, or none.
        const std::vector<std::wstring> expected
            = *c.warning ? std::vector<std::wstring> { c.warning } : std::vector<std::wstring> {};
        EXPECT_EQ(warnings(item), expected);
        EXPECT_EQ(toUtf8(browser.getCurrentLocation()), fixturePage(*c.location ? c.location : "login.html"));
    }
}

TEST_F(PagePlay, PassiveClickEndsAfterItsTimeAndHiddenElementsAreRefused)
{
    auto& click = navigation(ElementReference::REFERENCE_TYPE_NAME_OR_ID, L"counter");
    click.setIsPassive(true);
    // A click on the counter leads to no new page. Being passive, the item ends after this time
    // and is still announced as played once.
    click.setPassiveTimeoutMs(200);
    // Reaches the same element through a script expression and clicks it with another event type,
    // so both ways add to one counter.
    auto& again = navigation(ElementReference::REFERENCE_TYPE_SCRIPT, L"document.getElementById('counter')");
    again.setEventType(Navigation::EVENT_HARDWARE_CLICK);
    again.setIsPassive(true);
    // The element is hidden before play starts, so the item below, which does not allow hidden
    // elements, refuses it.
    browser.executeScript(L"document.getElementById('loose').style.display = 'none'");
    auto& hidden = navigation(ElementReference::REFERENCE_TYPE_NAME_OR_ID, L"loose");
    hidden.setAllowHidden(false);
    play();
    // One click comes from each of the first two items. The refused third one counts as failed and
    // names its own id in the warning.
    EXPECT_EQ(text(L"document.getElementById('counter').dataset.clicks"), "2");
    EXPECT_EQ(played[click.getId()], 1);
    EXPECT_EQ(played[again.getId()], 1);
    EXPECT_EQ(hidden.getSummary().getFailed(), 1);
    EXPECT_EQ(warnings(hidden),
        (std::vector<std::wstring> {
            format(L"Navigation %d cannot be played because it is not displayed", hidden.getId()) }));
}

TEST_F(PagePlay, AScriptErrorDuringPlayIsAnErrorOfTheBrowseUnlessThePlayingItemIgnoresIt)
{
    const std::string page = fixturePage("xhr-on-click.html");
    load(page);
    // A filter can match the category of an error or a part of its text. Timeout matches neither,
    // so the error is kept as if nothing were ignored.
    const struct {
        const char* label;
        const wchar_t* filter; // null: the item ignores nothing
        std::size_t errors;
    } cases[] = {
        { "kept", nullptr, 1 },
        { "ignored by category", L"Scripting Error", 0 },
        { "ignored by its text", L"noSuchFunction", 0 },
        { "another filter", L"Timeout", 1 },
    };
    // All four items play in a single run, so their addresses are kept to look up afterwards what
    // each one collected.
    std::vector<Navigation*> items;
    for (const auto& c : cases) {
        auto& item = navigation(ElementReference::REFERENCE_TYPE_NAME_OR_ID, L"broken");
        item.setIsPassive(true);
        item.setPassiveTimeoutMs(300);
        if (c.filter) {
            item.setIgnoreErrors(true);
            item.setErrorFilter(c.filter);
        }
        items.push_back(&item);
    }
    // What each item's browse collected as it ended, before the next item begins a new one.
    std::map<long, std::vector<std::pair<std::wstring, std::wstring>>> collected; // description, URL
    // Works beside the fixture's counter on the same signal. Being declared after the map it
    // fills, it is disconnected before that map goes away. Other entries of the browse are passed
    // over: just a ResponseError in the category Scripting Error is noted.
    const boost::signals2::scoped_connection noting = harness.document.itemPlayedSignal.connect([&](Playable* item) {
        for (const auto& error : browser.getBrowseContext()->getErrors())
            if (auto* entry = dynamic_cast<const ResponseError*>(error.get()))
                if (entry->getCategory() == L"Scripting Error")
                    collected[item->getId()].emplace_back(entry->getDescription(), entry->getUrl());
    });
    play();
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        // An item without errors has no entry yet. The lookup then creates an empty list, which
        // fits the expected 0.
        const auto& errors = collected[items[i]->getId()];
        ASSERT_EQ(errors.size(), cases[i].errors);
        for (const auto& [description, url] : errors) {
            // Just the beginning is compared, which leaves the line number at the end of the
            // description open.
            EXPECT_TRUE(description.starts_with(L"ReferenceError: noSuchFunction is not defined : line "))
                << toUtf8(description);
            EXPECT_EQ(toUtf8(url), page);
        }
    }
    // Four items clicked the broken element, yet the list holds a single entry, so its size is not
    // the number of clicks that failed.
    EXPECT_EQ(browser.getScriptErrors().size(), 1u) << "each one is still logged and counted by the engine";
}

TEST_F(PagePlay, AnonymousFieldsAndClearingAndMissingFieldsGiveTheirWarnings)
{
    // The missing first field gives a warning but does not end the populator: loose, the next
    // value, is still filled.
    auto& loose = populator(FormPopulator::ANONYMOUS, { { L"absent", L"x" }, { L"loose", L"free" } });
    auto& fill = populator(L"login", { { L"user", L"ann" } });
    auto& quiet = populator(L"login", { { L"user", L"ben" } });
    // The events are a matter of the single value, not of the populator, so the flag is set on the
    // sub-item for user.
    static_cast<FormValue&>(*quiet.getSubItems().front()).setSendEvents(false);
    // Plays after ann and ben were filled in, so the empty user field checked below is the work of
    // the clearing.
    auto& clear = populator(L"login", { { L"user", L"" }, { L"size", L"" }, { L"lang", L"" }, { L"missing", L"" } });
    clear.setActionType(FormPopulator::ACTION_CLEAR);
    auto& noForm = populator(L"nosuch", { { L"user", L"x" } });
    play();
    EXPECT_EQ(warnings(loose),
        (std::vector<std::wstring> { L"Unable to locate element absent to populate in anonymous form" }));
    EXPECT_EQ(text(L"document.getElementById('loose').value"), "free");
    EXPECT_TRUE(warnings(fill).empty());
    // One change event per populated value that sends events; none from the quiet one or clearing.
    EXPECT_EQ(text(L"document.getElementById('log').textContent"), "change;");
    EXPECT_EQ(warnings(clear),
        (std::vector<std::wstring> {
            L"Cannot clear element [missing] on form [login]: element was not found on form" }));
    EXPECT_EQ(text(L"document.forms.login.user.value"), "");
    // Clearing leaves the radio group with nothing checked and puts the list on its first option.
    // The results of evaluate arrive as text, hence false and 0 in quotes.
    EXPECT_EQ(browser.evaluate({}, L"Array.from(document.forms.login.size).some(r => r.checked)"), "false");
    EXPECT_EQ(browser.evaluate({}, L"document.forms.login.lang.selectedIndex"), "0");
    EXPECT_EQ(warnings(noForm), (std::vector<std::wstring> { L"No form found to populate for form populator" }));
}

TEST_F(PagePlay, ScriptItemsRunInThePageOrANamedFrameAndAMissingFileOnlyFailsItsItem)
{
    load(fixturePage("execute-frame.html"));
    auto script = [&](const std::wstring& text) -> Execute& {
        auto& item = harness.add<Execute>(harness.script(), Execute::NO_IMAGE);
        item.setScript(text);
        return item;
    };
    auto& top = script(L"document.title = 'After'; document.getElementById('top').dataset.ran = 'yes';");
    // The text is built from window.name, so Hi inner appears only if the script ran in the frame
    // of that name.
    auto& framed = script(L"document.getElementById('hello').textContent = 'Hi ' + window.name;");
    framed.setFrameName(L"inner");
    auto& missing = script(L"");
    // The script is to come from a file that cannot be found. The failure shows in the summary
    // alone: the item is still announced as played once and gives no warning.
    missing.setSourceType(Execute::SOURCE_TYPE_FILE);
    missing.setSourceFile(L"/nonexistent/ostrel-test/missing.js");
    auto& after = script(L"document.body.dataset.after = 'played';");
    play();
    EXPECT_EQ(text(L"document.title"), "After");
    EXPECT_EQ(text(L"document.getElementById('top').dataset.ran"), "yes");
    EXPECT_EQ(text(L"frames['inner'].document.getElementById('hello').textContent"), "Hi inner");
    EXPECT_EQ(missing.getSummary().getAttribute(L"failed"), 1);
    EXPECT_EQ(text(L"document.body.dataset.after"), "played") << "play went on past the failed item";
    for (Execute* item : { &top, &framed, &missing, &after }) {
        EXPECT_EQ(played[item->getId()], 1);
        EXPECT_TRUE(warnings(*item).empty());
    }
}

TEST_F(PagePlay, ClickItemsClickWhatIsAtTheirPointOfTheBrowser)
{
    const json box = json::parse(browser.evaluate(
        {}, L"(() => { const r = document.getElementById('counter').getBoundingClientRect(); return [r.x, r.y]; })()"));
    // Five pixels in from the corner, so that the point still lies inside the element once the
    // fraction is cut off.
    const int x = static_cast<int>(box[0].get<double>()) + 5;
    const int y = static_cast<int>(box[1].get<double>()) + 5;
    auto click = [&](const std::wstring& window, std::int32_t type) -> ClickItem& {
        auto& item = harness.add<ClickItem>(harness.script());
        item.setWindowName(window);
        item.setPosition(x, y);
        // The same point for down and up makes this a click and not a drag.
        item.setUpPosition(x, y);
        item.setClickType(type);
        return item;
    };
    // The window name decides whether a click is sent at all. Ostrel Browser is accepted with or
    // without a number after it, the name of another program is not.
    auto& single = click(L"Ostrel Browser", ClickItem::CLICK_LEFT);
    auto& twice = click(L"Ostrel Browser 2", ClickItem::CLICK_DOUBLE);
    auto& moveOnly = click(L"Ostrel Browser", ClickItem::CLICK_NONE);
    auto& nowhere = click(L"Some Other Program", ClickItem::CLICK_LEFT);
    play();
    // One click comes from the left click and two from the double click. The item that only moves
    // adds none, and neither does the one for the other window.
    EXPECT_EQ(text(L"document.getElementById('counter').dataset.clicks"), "3");
    EXPECT_EQ(single.getStatus(), 0);
    EXPECT_EQ(twice.getStatus(), 0);
    EXPECT_EQ(moveOnly.getStatus(), 0);
    EXPECT_EQ(nowhere.getStatus(), 2) << "nothing was sent";
    EXPECT_EQ(warnings(nowhere), (std::vector<std::wstring> { L"Unable to execute mouse click" }));
    EXPECT_EQ(played[single.getId()], 1);

    // A click that loads a page waits for it.
    harness.script().clear();
    const json link = json::parse(browser.evaluate(
        {}, L"(() => { const r = document.links[0].getBoundingClientRect(); return [r.x + 3, r.y + 3]; })()"));
    auto& follow = harness.add<ClickItem>(harness.script());
    follow.setWindowName(L"Ostrel Browser");
    follow.setPosition(static_cast<int>(link[0].get<double>()), static_cast<int>(link[1].get<double>()));
    follow.setUpPosition(follow.getXPosition(), follow.getYPosition());
    // Without the wait, play could end before the new page is there, and the location checked
    // below could still be the login page.
    follow.setWaitForPageLoad(true);
    follow.setQuiescenceTimeMs(100);
    play();
    EXPECT_EQ(toUtf8(browser.getCurrentLocation()), fixturePage("welcome.html?via=link"));
    EXPECT_EQ(played[follow.getId()], 1);
}

TEST_F(PagePlay, XhrIsSentAgainWithThePagesCookiesAndCollectedOnce)
{
    // httpbin sets the cookie for its own host. The requests below go to that host too, so they
    // have to carry session=abc.
    load(httpbinUrl("/cookies/set?session=abc"));
    struct Case {
        const char* path;
        std::string body;
        int errorCode; // 0: no error
        const char* expected; // in the reply's content
    };
    // The body chooses the method: with bytes the request is a POST, without any it is a GET, and
    // httpbin's post and get paths each accept just their own.
    const Case cases[] = {
        { "/cookies", "", 0, "\"session\":\"abc\"" },
        { "/post", "a=1&b=two", 0, "\"b\":\"two\"" },
        { "/get", "", 0, "application/x-www-form-urlencoded" }, // the form type goes with a GET too
        { "/status/404", "", 404, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        browser.xhr(fromUtf8(httpbinUrl(c.path)), std::vector<std::uint8_t>(c.body.begin(), c.body.end()));
        const std::unique_ptr<Response> reply = browser.getXHRResult();
        ASSERT_NE(reply, nullptr);
        EXPECT_NE(reply->getContent().find(c.expected), std::string::npos) << reply->getContent();
        // A 404 still yields a reply, with the error flag, code and description filled in. Its
        // expected text is empty and so fits any content; that case rests on these error fields.
        EXPECT_EQ(reply->getErrorFlag(), c.errorCode != 0);
        if (c.errorCode) {
            EXPECT_EQ(reply->getErrorCode(), static_cast<std::uint32_t>(c.errorCode));
            EXPECT_EQ(reply->getErrorDescription(), L"NOT FOUND");
        }
        EXPECT_EQ(browser.getXHRResult(), nullptr) << "handed out once";
    }
    // A second request before the first reply was collected replaces it.
    browser.xhr(fromUtf8(httpbinUrl("/status/500")), {});
    // The first request would have ended in a 500, so a clear error flag shows that the reply
    // belongs to this second one.
    browser.xhr(fromUtf8(httpbinUrl("/get")), {});
    const auto reply = browser.getXHRResult();
    ASSERT_NE(reply, nullptr);
    EXPECT_FALSE(reply->getErrorFlag());
}

TEST_F(PagePlay, FormValuesRecordedFromLiveControls)
{
    struct Case {
        const wchar_t* control;
        bool ignoreHidden;
        bool mask;
        const wchar_t* name; // nullptr: not recorded
        const wchar_t* value;
        bool sendEvents;
        bool useRegex;
    };
    // The hidden token is recorded only when hidden fields are not ignored, and it then sends no
    // events. The radio group gives a value through its checked button alone, here s. With
    // masking, each run of digits in the name becomes a digit pattern and regex is turned on, so
    // row3_col12 turns into row[0-9]+_col[0-9]+.
    const Case cases[] = {
        { L"document.forms.login.user", true, false, L"user", L"old", true, false },
        { L"document.forms.login.token", true, false, nullptr, L"", false, false },
        { L"document.forms.login.token", false, false, L"token", L"t0", false, false },
        { L"document.forms.login.remember", true, false, L"remember", L"", true, false }, // unchecked: empty
        { L"document.forms.login.size[0]", true, false, L"size", L"s", true, false },
        { L"document.forms.login.size[1]", true, false, nullptr, L"", true, false }, // unchecked radio
        { L"document.forms.login.lang", true, false, L"lang", L"en", true, false },
        { L"document.forms.login.elements[8]", true, false, nullptr, L"", true, false }, // the submit button
        { L"document.getElementById('loose')", true, false, L"loose", L"", true, false },
        { L"document.getElementsByName('row3_col12')[0]", true, true, L"row[0-9]+_col[0-9]+", L"r", true, true },
        { L"document.getElementById('counter')", true, false, nullptr, L"", true, false }, // no form control
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.control));
        const auto element = browser.evaluateElement({}, c.control);
        ASSERT_TRUE(element.has_value());
        const auto value = FormValue::fromElement(&harness.document, browser, *element, c.ignoreHidden, c.mask);
        // Checks both directions: a value where a name is expected, and none where the name is
        // null. Rows without a name end here, as there is nothing to read the other columns
        // against.
        ASSERT_EQ(value != nullptr, c.name != nullptr);
        if (!value)
            continue;
        EXPECT_EQ(value->getName(), c.name);
        EXPECT_EQ(value->getValue(), c.value);
        EXPECT_EQ(value->getSendEvents(), c.sendEvents);
        EXPECT_EQ(value->getUseRegex(), c.useRegex);
    }
    // A masked name finds another row's field again.
    const auto masked = FormValue::fromElement(&harness.document, browser,
        *browser.evaluateElement({}, L"document.getElementsByName('row3_col12')[0]"), true, true);
    // The pattern made from row3_col12 also fits row7_col1, the sole control in this list, so
    // position 0 is found.
    EXPECT_EQ(masked->findInForm({ { L"row7_col1", L"" } }), std::optional<std::size_t>(0));
}

TEST_F(PagePlay, AnyEventTypeBeyondTheKnownOnesActsAsAChange)
{
    // Both items act on the user field, one with the change event and one with type 7, and each
    // leaves one change entry in the log.
    for (const std::int32_t type : { Navigation::EVENT_CHANGE, 7 }) {
        auto& change = navigation(ElementReference::REFERENCE_TYPE_NAME_OR_ID, L"user");
        change.setEventType(type);
        change.setIsPassive(true);
    }
    auto& hover = navigation(ElementReference::REFERENCE_TYPE_NAME_OR_ID, L"user");
    hover.setEventType(Navigation::EVENT_HOVER);
    hover.setIsPassive(true);
    play();
    EXPECT_EQ(text(L"document.getElementById('log').textContent"), "change;change;") << "no change from the hover";
    EXPECT_EQ(toUtf8(browser.getCurrentLocation()), fixturePage("login.html"));
}

// A file input takes the file the script names; the form the browser submits then carries its
// content in the multipart body. A file that does not exist fails the populator with its name.
TEST_F(PagePlay, FileInputsTakeTheNamedFileAndTheSubmittedFormCarriesIt)
{
    TempDir dir;
    writeFileBytes(dir.file("notes.txt"), "file body 123\n");
    // The page takes the address for its form from the query, so the submit goes to httpbin, which
    // answers with the form it received as JSON.
    load(fixturePage("upload.html?target=" + httpbinUrl("/post")));
    // Nothing creates absent.txt, so this populator gives a warning. The next one still plays and
    // fills the same field.
    auto& missing = populator(L"upload", { { L"attachment", (dir.path() / "absent.txt").wstring() } });
    auto& fill = populator(L"upload", { { L"attachment", dir.file("notes.txt").wstring() } });
    fill.setSubmit(true);
    play();
    EXPECT_EQ(warnings(missing),
        (std::vector<std::wstring> { L"Unable to populate element on form upload: File input field [attachment]: the "
                                     L"file "
            + (dir.path() / "absent.txt").wstring() + L" does not exist or is no regular file" }));
    EXPECT_TRUE(warnings(fill).empty());
    // After the submit the page shows httpbin's answer as its text. The file's content stands
    // under files, and the title report, which no populator sets, is the page's own value.
    const json echoed = json::parse(text(L"document.body.innerText"));
    EXPECT_EQ(echoed["files"]["attachment"], "file body 123\n");
    EXPECT_EQ(echoed["form"]["title"], "report");
}
