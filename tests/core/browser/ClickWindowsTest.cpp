// Click items aimed at windows rather than pages: the main window, the script tree and top-level
// windows by title. Against windows of a stand-in program (what the item sends, in order), and
// against another program's real window on an X server of the test's own
// (tests/helpers/X11ClickTarget.cpp writes down the clicks it gets).
#include "core/browser/ClickItem.h"
#include "core/browser/ProgramWindows.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "base/ChildProcess.h"
#include "base/Text.h"
#include "platform/desktop/DesktopDisplay.h"

#include "tests/support/PrivateXServer.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace ostrel {
namespace {

std::vector<std::wstring> clickWarnings(ClickItem& item)
{
    std::vector<std::wstring> found;
    for (const auto& child : item.getResponses()->getSubItems())
        if (auto* error = dynamic_cast<ResponseError*>(child.get()))
            found.push_back(error->getDescription());
    return found;
}

// A window of the stand-in program: its client area starts at (1000, 2000) of the screen; what
// is done to it goes to the shared list. The pointer cannot go right of `cursorLimitX`.
class RecordingWindow : public ClickWindow {
public:
    RecordingWindow(std::string name, std::vector<std::string>& events, ScreenPoint& cursor, std::int32_t limitX)
        : m_name(std::move(name))
        , m_events(events)
        , m_cursor(cursor)
        , m_limitX(limitX)
    {
    }
    [[nodiscard]] std::uintptr_t handle() const override { return 1; }
    [[nodiscard]] std::optional<ScreenPoint> toScreen(ScreenPoint client) override
    {
        return ScreenPoint { client.x + 1000, client.y + 2000 };
    }
    [[nodiscard]] std::optional<ScreenPoint> frameSize() override { return ScreenPoint { 800, 600 }; }
    void resizeFrame(ScreenPoint size) override
    {
        m_events.push_back(m_name + " resize " + std::to_string(size.x) + "x" + std::to_string(size.y));
    }
    void raiseFrame() override { m_events.push_back(m_name + " raise"); }
    [[nodiscard]] std::optional<ScreenPoint> cursor() override { return m_cursor; }
    void moveCursor(ScreenPoint screen) override
    {
        m_cursor = { std::min(screen.x, m_limitX), screen.y };
        m_events.push_back("move " + std::to_string(m_cursor.x) + "," + std::to_string(m_cursor.y));
    }
    void sendButton(Button button, bool press) override
    {
        m_events.push_back(std::string(press ? "down " : "up ") + (button == Button::Right ? "R" : "L"));
    }

private:
    std::string m_name;
    std::vector<std::string>& m_events;
    ScreenPoint& m_cursor;
    std::int32_t m_limitX;
};

// The stand-in program: a main window, a tree (unless it shows none) and a window titled "Notes".
class StandInWindows : public ProgramWindows {
public:
    StandInWindows() { ProgramWindows::install(this); }
    ~StandInWindows() override { ProgramWindows::install(nullptr); }
    StandInWindows(const StandInWindows&) = delete;
    StandInWindows& operator=(const StandInWindows&) = delete;

    std::unique_ptr<ClickWindow> find(Window window) override
    {
        if (window == Window::ScriptTree && !showsTree)
            return nullptr;
        return make(window == Window::Main ? "main" : "tree");
    }
    std::unique_ptr<ClickWindow> findTitled(const std::wstring& title) override
    {
        return title == L"Notes" ? make("notes") : nullptr;
    }

    bool showsTree = true;
    std::int32_t cursorLimitX = 1 << 20;
    ScreenPoint cursor;
    std::vector<std::string> events;

private:
    std::unique_ptr<ClickWindow> make(const std::string& name)
    {
        events.push_back("found " + name);
        return std::make_unique<RecordingWindow>(name, events, cursor, cursorLimitX);
    }
};

// Each kind of click on each of the program's windows: the pointer goes to the point of the
// window's client area, then the buttons act there; a window that is not there warns.
TEST(ClickWindows, ClicksGoToThePointOfTheNamedWindowOfTheProgram)
{
    struct Case {
        const char* name;
        std::wstring window;
        std::int32_t type;
        ScreenPoint point;
        bool restoreAndRaise;
        bool showsTree;
        std::vector<std::string> events;
        std::int32_t status;
        std::vector<std::wstring> warnings;
    };
    const Case cases[] = {
        { "the default item: a left click at 0,0 of the main window", L"", ClickItem::CLICK_LEFT, {}, false, true,
            { "found main", "move 1000,2000", "down L", "up L" }, 0, {} },
        { "the main window by its name, right button", L"Ostrel", ClickItem::CLICK_RIGHT, { 5, 6 }, false, true,
            { "found main", "move 1005,2006", "down R", "up R" }, 0, {} },
        { "the script tree, double click", L"Script Tree 1", ClickItem::CLICK_DOUBLE, { 7, 8 }, false, true,
            { "found tree", "move 1007,2008", "down L", "up L", "down L", "up L" }, 0, {} },
        { "a window by its title, move only", L"Notes", ClickItem::CLICK_NONE, { 3, 4 }, false, true,
            { "found notes", "move 1003,2004" }, 0, {} },
        { "an invalid type is a left click", L"Notes", 9, { 1, 2 }, false, true,
            { "found notes", "move 1001,2002", "down L", "up L" }, 0,
            { L"Invalid click type 9 specified.  Defaulting to left click." } },
        { "resized and raised first", L"Script Tree", ClickItem::CLICK_LEFT, { 0, 1 }, true, true,
            { "found tree", "tree resize 640x480", "tree raise", "move 1000,2001", "down L", "up L" }, 0, {} },
        { "no tree shown", L"Script Tree", ClickItem::CLICK_LEFT, { 0, 0 }, false, false, {}, 2,
            { L"Cannot play ClickItem intended for Script Tree: window does not exist",
                L"Unable to execute mouse click" } },
        { "no window of that title", L"Nothing Has This Title", ClickItem::CLICK_LEFT, { 0, 0 }, false, true, {}, 2,
            { L"Unable to execute mouse click" } },
    };
    test::TestDocument document;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInWindows windows;
        windows.showsTree = c.showsTree;
        ClickItem click(&document);
        click.setWindowName(c.window);
        click.setClickType(c.type);
        click.setPosition(c.point.x, c.point.y);
        click.setUpPosition(c.point.x, c.point.y);
        click.setWindowSize(640, 480);
        click.setEnableRestoreSize(c.restoreAndRaise);
        click.setRaiseToTop(c.restoreAndRaise);
        EXPECT_TRUE(click.execute());
        EXPECT_EQ(windows.events, c.events);
        EXPECT_EQ(click.getStatus(), c.status);
        EXPECT_EQ(clickWarnings(click), c.warnings);
    }
}

// A drag on a window: the button goes down at the down point, the pointer glides to the up point
// by ten pixels a tick, or a fifth of what remains when that is more, and the button comes up at the up point once less
// than ten pixels remain. A pointer that cannot go on (the up point is off the screen) ends the drag there instead of
// holding play.
TEST(ClickWindows, ADragGlidesToTheUpPointTickByTickThenReleases)
{
    struct Case {
        const char* name;
        std::int32_t limitX;
        std::vector<std::string> moves;
    };
    const Case cases[] = {
        { "to the up point", 1 << 20,
            { "move 1100,2100", "down L", "move 1140,2100", "move 1172,2100", "move 1197,2100", "move 1217,2100",
                "move 1233,2100", "move 1246,2100", "move 1256,2100", "move 1266,2100", "move 1276,2100",
                "move 1286,2100", "move 1296,2100", "move 1300,2100", "up L" } },
        { "the pointer stops short", 1180,
            { "move 1100,2100", "down L", "move 1140,2100", "move 1172,2100", "move 1180,2100", "move 1180,2100",
                "move 1180,2100", "up L" } },
    };
    test::TestDocument document;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInWindows windows;
        windows.cursorLimitX = c.limitX;
        ClickItem click(&document);
        click.setPosition(100, 100);
        click.setUpPosition(300, 100);
        EXPECT_FALSE(click.execute()) << "the drag goes on in the ticks";
        for (int tick = 0; tick < 40; ++tick)
            click.tick();
        ASSERT_FALSE(windows.events.empty());
        EXPECT_EQ(windows.events.front(), "found main");
        windows.events.erase(windows.events.begin());
        EXPECT_EQ(windows.events, c.moves);
        EXPECT_TRUE(clickWarnings(click).empty());
    }
}

// Another program's window on this display, found by its exact title: the clicks reach it at
// the point of its client area, with the button the item names.
TEST(ClickWindows, ClicksReachAnotherProgramsWindowByItsTitle)
{
    test::PrivateXServer server;
    if (!server.ok())
        GTEST_SKIP() << "Xvfb cannot start here";
    test::TempDir dir;
    const std::filesystem::path clicks = dir.file("clicks.txt");
    int error = 0;
    const std::unique_ptr<ChildProcess> target
        = ChildProcess::spawn({ OSTREL_X11_CLICK_TARGET, "Click Target", clicks.string() }, error);
    ASSERT_TRUE(target) << error;
    const auto read = [&] { return std::filesystem::exists(clicks) ? test::readFileBytes(clicks) : std::string(); };
    const auto waitFor = [&](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (read() != text && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return read() == text;
    };
    {
        const std::unique_ptr<desktop::DesktopDisplay> display = desktop::DesktopDisplay::open();
        ASSERT_TRUE(display);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!display->findWindow(L"Click Target") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(display->findWindow(L"Click Target"));
    }
    test::TestDocument document;
    struct Case {
        const char* name;
        std::int32_t type;
        ScreenPoint down;
        ScreenPoint up;
        std::string written; // what the window has got so far
    };
    const Case cases[] = {
        { "left", ClickItem::CLICK_LEFT, { 30, 40 }, { 30, 40 }, "press 1 30 40\nrelease 1 30 40\n" },
        { "right", ClickItem::CLICK_RIGHT, { 200, 150 }, { 200, 150 },
            "press 1 30 40\nrelease 1 30 40\npress 3 200 150\nrelease 3 200 150\n" },
        { "drag", ClickItem::CLICK_LEFT, { 20, 20 }, { 120, 60 },
            "press 1 30 40\nrelease 1 30 40\npress 3 200 150\nrelease 3 200 150\npress 1 20 20\n"
            "release 1 120 60\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickItem click(&document);
        click.setWindowName(L"Click Target");
        click.setClickType(c.type);
        click.setPosition(c.down.x, c.down.y);
        click.setUpPosition(c.up.x, c.up.y);
        const bool done = click.execute();
        for (int tick = 0; !done && tick < 40; ++tick)
            click.tick();
        EXPECT_TRUE(clickWarnings(click).empty());
        EXPECT_EQ(click.getStatus(), c.down == c.up ? 0 : 2);
        EXPECT_TRUE(waitFor(c.written)) << read();
    }
}

} // namespace
} // namespace ostrel
