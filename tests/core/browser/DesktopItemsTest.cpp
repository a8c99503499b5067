// The items that act on the desktop, against real windows: a window of our own test program
// (tests/helpers/X11KeyTarget.cpp) on an X server of the test's own. A keystroke item types into
// it, a window control item finds it by title and by class, focuses it and closes it, and a
// window caption check passes and fails on it. The desktop is grabbed whole.
#include "core/browser/KeyStrokes.h"
#include "core/browser/KeysItem.h"
#include "core/browser/WindowControlItem.h"
#include "core/browser/WindowTextCheck.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "platform/desktop/DesktopDisplay.h"
#include "platform/screen/DesktopGrab.h"
#include "base/ChildProcess.h"
#include "base/Text.h"

#include "tests/support/FakeBrowser.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestPlayable.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace ostrel {
namespace {

constexpr const char* TITLE = "Ostrel Key Target";
constexpr const char* CLASS = "OstrelKeyTarget";

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string fileText(const std::filesystem::path& path)
{
    return std::filesystem::exists(path) ? test::readFileBytes(path) : std::string {};
}

// The X server, the target window's program and a document whose item plays against no browser
// of its own (so keys and windows are the desktop's).
class DesktopWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.ok())
            GTEST_SKIP() << "Xvfb cannot start here";
        int error = 0;
        target = ChildProcess::spawn({ OSTREL_X11_KEY_TARGET, TITLE, CLASS, typed.string() }, error);
        ASSERT_TRUE(target) << error;
        display = desktop::DesktopDisplay::open();
        ASSERT_TRUE(display);
        ASSERT_TRUE(waitFor([&] { return display->findWindow(fromUtf8(TITLE)).has_value(); }));
        step = &document.root();
    }
    [[nodiscard]] std::string focusMark() { return fileText(typed.string() + ".focus"); }
    [[nodiscard]] bool typedIs(const std::string& text)
    {
        return waitFor([&] { return fileText(typed) == text; }, std::chrono::seconds(5));
    }
    void focusTarget(const std::wstring& name)
    {
        WindowControlItem control(&document);
        control.setTargetType(WindowControlItem::TARGET_NONE);
        control.setFocusType(WindowControlItem::FOCUS_NAMED);
        control.setFocusWindowName(name);
        EXPECT_TRUE(control.execute());
        ASSERT_TRUE(waitFor([&] { return focusMark() == "focus"; })) << "the window never got the focus";
    }

    test::PrivateXServer server;
    test::TempDir dir;
    std::filesystem::path typed = dir.file("typed.txt");
    std::unique_ptr<ChildProcess> target;
    std::unique_ptr<desktop::DesktopDisplay> display;
    test::TestDocument document;
    ScriptItem* step = nullptr;
};

// The whole desktop in a picture, the size of the server's screen (800x600), its pixels read over
// xcb in the picture module.
TEST_F(DesktopWindowTest, TheDesktopGrabIsAPictureOfTheWholeScreen)
{
    const screen::Picture picture = screen::DesktopGrab::grabDesktop();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 800);
    EXPECT_EQ(picture.height(), 600);
    EXPECT_TRUE(picture.pixel(0, 0).has_value());
}

TEST_F(DesktopWindowTest, KeysItemTypesIntoTheFocusedWindowFoundByTitle)
{
    focusTarget(fromUtf8(TITLE));
    ASSERT_EQ(display->focusedWindow().value_or(desktop::DesktopWindow {}).title, fromUtf8(TITLE));
    KeysItem keys(&document);
    // Capitals and punctuation through Shift, a line feed as Return, Shift held over three keys,
    // an unknown key name passed over, and a brace that is no key name typed as it is.
    keys.setKeys(L"Hello, World!\n{VK_SHIFT:DOWN}abc{VK_SHIFT:UP}{VK_NOSUCH}x{vk_tab}");
    EXPECT_TRUE(keys.execute());
    EXPECT_TRUE(typedIs("Hello, World!\nABCx{vk_tab}")) << fileText(typed);
}

TEST_F(DesktopWindowTest, BackgroundKeysWaitForTheCaptionRaiseTheWindowAndRecordTheirSending)
{
    KeysItem keys(&document);
    keys.setKeys(L"late");
    keys.setRunInBackground(true);
    keys.setWindowCaption(fromUtf8(TITLE));
    EXPECT_TRUE(keys.execute()); // finishes at once; the sender waits on its own
    EXPECT_TRUE(keys.isSendingInBackground());
    // Nothing has the focus yet: the sender brings the window of that caption to the front.
    ASSERT_TRUE(waitFor([&] {
        document.tickSignal();
        return !keys.isSendingInBackground();
    }));
    EXPECT_TRUE(typedIs("late")) << fileText(typed);
    EXPECT_EQ(focusMark(), "focus");
}

TEST_F(DesktopWindowTest, BackgroundKeysForACaptionNoWindowHasWaitUntilStopped)
{
    auto keys = std::make_unique<KeysItem>(&document);
    keys->setKeys(L"never");
    keys->setRunInBackground(true);
    keys->setWindowCaption(L"No Such Window");
    EXPECT_TRUE(keys->execute());
    EXPECT_TRUE(test::staysFor(std::chrono::milliseconds(700), [&] { // more than one poll
        document.tickSignal();
        return keys->isSendingInBackground();
    }));
    keys.reset(); // stops and joins the sender
    EXPECT_EQ(fileText(typed), "");
}

TEST_F(DesktopWindowTest, KeysForACaptionGoToThatWindowOrNowhere)
{
    // Nothing has the focus: the window of that caption is found, given the focus and typed into.
    KeysItem found(&document);
    found.setKeys(L"ok");
    found.setWindowCaption(fromUtf8(TITLE));
    EXPECT_TRUE(found.execute());
    EXPECT_TRUE(found.getResponses()->getSubItems().empty());
    EXPECT_TRUE(typedIs("ok")) << fileText(typed);
    EXPECT_EQ(focusMark(), "focus");

    // The caption names a window that exists nowhere while another window has the focus: the
    // item fails and types nothing, not even into the focused window.
    KeysItem lost(&document);
    lost.setKeys(L"id\n");
    lost.setWindowCaption(L"No Such Window");
    EXPECT_TRUE(lost.execute());
    ResponsesItem* responses = lost.getResponses();
    ASSERT_EQ(responses->getSubItems().size(), 1u);
    EXPECT_EQ(static_cast<ResponseError&>(*responses->getSubItems().front()).getDescription(),
        L"No window has the caption \"No Such Window\": the keystrokes were not sent");
    // Keys typed after it arrive right after the first ones: the failed item's were never sent.
    KeysItem marker(&document);
    marker.setKeys(L"m");
    EXPECT_TRUE(marker.execute());
    EXPECT_TRUE(typedIs("okm")) << fileText(typed);
}

// Keys without a caption go to the desktop's focused window only where the program has no browser
// of its own there to type into: a browser without a window (the runner's raw engine, or a page
// engine whose page is not in front) never sends them to another program. A character no key
// types is left out on the desktop with a warning naming it.
TEST_F(DesktopWindowTest, KeysWithoutACaptionReachTheFocusedWindowOnlyWithoutABrowserOfTheirOwn)
{
    focusTarget(fromUtf8(TITLE));
    test::FakeBasicBrowser raw;
    test::FakeBrowser page;
    page.keyboardFocus = false;
    struct Case {
        const char* name;
        Browser* browser;
        std::wstring keys;
        std::string typedSoFar; // the focused window's text after the case and its marker
        std::size_t pageKeys;
        std::wstring warning;
    };
    const Case cases[] = {
        { "no browser", nullptr, L"ab", "ab!", 0, L"" },
        { "a character no key types", nullptr, L"c\u00e9d", "ab!cd!", 0,
            L"No key of the keyboard types \"\u00e9\": left out of the keystrokes sent to the window" },
        { "the raw engine", &raw, L"xy", "ab!cd!!", 0, L"No window to send the keystrokes to" },
        { "a page engine's page not in front", &page, L"pq", "ab!cd!!!", 4, L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.setPrimaryBrowser(c.browser);
        KeysItem keys(&document);
        keys.setKeys(c.keys);
        EXPECT_TRUE(keys.execute());
        std::wstring warning;
        if (const auto& errors = keys.getResponses()->getSubItems(); !errors.empty())
            warning = static_cast<ResponseError&>(*errors.front()).getDescription();
        EXPECT_EQ(warning, c.warning);
        EXPECT_EQ(page.keys.size(), c.pageKeys);
        document.setPrimaryBrowser(nullptr);
        // A marker typed after the case arrives right after what the case typed.
        KeysItem marker(&document);
        marker.setKeys(L"!");
        EXPECT_TRUE(marker.execute());
        EXPECT_TRUE(typedIs(c.typedSoFar)) << fileText(typed);
    }
}

TEST_F(DesktopWindowTest, WindowControlFindsTheWindowByClassAndClosesIt)
{
    focusTarget(fromUtf8(CLASS));
    WindowControlItem control(&document);
    control.setTargetWindow(fromUtf8(CLASS)); // no browser has that name: the desktop's window
    control.setTargetType(WindowControlItem::TARGET_ACTIVE);
    EXPECT_TRUE(control.execute());
    EXPECT_TRUE(waitFor([&] { return fileText(typed.string() + ".closed") == "closed"; }));
    EXPECT_TRUE(waitFor([&] { return target->poll().has_value(); }));
}

TEST_F(DesktopWindowTest, WindowControlWarnsOfAWindowNothingHas)
{
    WindowControlItem control(&document);
    control.setTargetType(WindowControlItem::TARGET_NONE);
    control.setFocusType(WindowControlItem::FOCUS_NAMED);
    control.setFocusWindowName(L"No Such Window");
    EXPECT_TRUE(control.execute());
    ResponsesItem* responses = control.getResponses();
    ASSERT_EQ(responses->getSubItems().size(), 1u);
    EXPECT_EQ(static_cast<ResponseError&>(*responses->getSubItems().front()).getDescription(),
        L"Unable to locate window No Such Window to set focus");
    EXPECT_EQ(focusMark(), "");
}

TEST_F(DesktopWindowTest, WindowCaptionCheckPassesAndFailsOnTheWindow)
{
    test::FakeBrowser browser;
    document.setPrimaryBrowser(&browser);
    test::TestPlayable context(&document);
    struct Case {
        const char* name;
        std::int32_t type;
        std::wstring window, text;
        bool regex, passed;
        std::wstring message;
    };
    const std::wstring title = fromUtf8(TITLE);
    const Case cases[] = {
        { "the desktop holds the window", WindowTextCheck::WINDOW_TYPE_OTHER, L"Desktop", title, false, true,
            L"Found window with specified caption" },
        { "a control of the named window", WindowTextCheck::WINDOW_TYPE_OTHER, title, L"Text Field", false, true,
            L"Found window with specified caption" },
        { "a pattern over the desktop", WindowTextCheck::WINDOW_TYPE_OTHER, L"Desktop", L"Key T.rget$", true, true,
            L"Found window with specified caption" },
        { "no such control", WindowTextCheck::WINDOW_TYPE_OTHER, title, L"Nothing", false, false,
            L"Window or control with caption Nothing not found" },
        { "the name is a title, not the desktop", WindowTextCheck::WINDOW_TYPE_OTHER, L"desktop", title, false, false,
            L"Window with specified name desktop not found" },
        { "a browser that is no window", WindowTextCheck::WINDOW_TYPE_BROWSER, L"", title, false, false,
            L"Unable to check window - browser type window specified but not available" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowTextCheck check(&document);
        check.setSearchWindowType(c.type);
        check.setSearchWindowName(c.window);
        check.setText(c.text);
        check.setUseRegex(c.regex);
        const std::unique_ptr<CheckResult> result = check.check(&context);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->passed, c.passed);
        EXPECT_EQ(result->message, c.message);
    }
    WindowTextCheck unknown(&document);
    unknown.setSearchWindowType(7);
    EXPECT_THROW((void)unknown.check(&context), GenericException);
    document.setPrimaryBrowser(nullptr);
}

TEST(KeyStrokes, ParseIntoPressesAndReleasesInTheirOrder)
{
    using E = KeyEvent;
    struct Case {
        const wchar_t* keys;
        std::vector<KeyEvent> events;
        std::wstring unterminated;
        std::size_t unknown;
    };
    const Case cases[] = {
        { L"{VK_TAB}", { E { 0x09, true, 0 }, E { 0x09, false, 0 } }, L"", 0 },
        { L"{VK_F5:UP}", { E { 0x74, false, 0 } }, L"", 0 },
        { L"{VK_F5:DOWN}", { E { 0x74, true, 0 } }, L"", 0 },
        { L"A", { E { 0x10, true, 0 }, E { 'A', true, L'A' }, E { 'A', false, L'A' }, E { 0x10, false, 0 } }, L"", 0 },
        { L"\n", { E { 0x0D, true, L'\r' }, E { 0x0D, false, L'\r' } }, L"", 0 },
        { L"{VK_NOSUCH}x", { E { 'X', true, L'x' }, E { 'X', false, L'x' } }, L"", 1 },
        { L"a{VK_RETURN", { E { 'A', true, L'a' }, E { 'A', false, L'a' } }, L"{VK_RETURN", 0 },
        { L"", {}, L"", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.keys));
        const ParsedKeys parsed = parseKeys(c.keys);
        EXPECT_EQ(parsed.events, c.events);
        EXPECT_EQ(parsed.unterminated, c.unterminated);
        EXPECT_EQ(parsed.unknownNames.size(), c.unknown);
    }
    EXPECT_EQ(parseKeys(L"{vk_tab}").events.size(), 8u * 2 + 3 * 2); // eight characters, three of them shifted
    EXPECT_EQ(virtualKeyMap().size(), 136u);
}

} // namespace
} // namespace ostrel
