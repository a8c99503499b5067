// Tabbed views, docking bars and their saved layout: the saved text and id arithmetic without
// widgets, then real bars in an offscreen main window saved to and restored from an INI file.
#include "ui/toolkit/CTabView.h"
#include "ui/toolkit/CViewControlBar.h"
#include "ui/toolkit/ControlBarLayout.h"
#include "ui/toolkit/ViewControlBars.h"
#include "platform/settings/Settings.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/toolkit/ToolkitTestSupport.h"

#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

class PluginView : public QLabel, public IPluginView {
public:
    [[nodiscard]] std::wstring getPluginName() const override { return m_name; }
    void setPluginName(const std::wstring& name) override { m_name = name; }

private:
    std::wstring m_name;
};

// Returns null for a class it does not know, which is how the tests provoke the "Unable to
// recreate view" path. The widgets are made without a parent; adding one to a bar places it inside
// that bar's tab view.
QWidget* makeView(const std::wstring& className)
{
    if (className == L"PluginView")
        return new PluginView;
    if (className == L"CScriptTreeView" || className == L"CSummaryView" || className == L"CLogView"
        || className == L"CSearchView")
        return new QLabel(QString::fromStdWString(className));
    return nullptr;
}

// A main window with the bars the program starts with when nothing is saved.
struct Frame {
    // The drop tests rely on this width: with a centre at 500, x = 900 counts as right and x = 100
    // as left.
    Frame() { window.resize(1000, 700); }
    void buildDefault()
    {
        CViewControlBar* tree = bars.createBar(59402, QStringLiteral("Script"), Qt::LeftDockWidgetArea);
        bars.addView(*tree, L"CScriptTreeView", QStringLiteral("Script"));
        CViewControlBar* tabs = bars.createBar(59403, QStringLiteral("Views"), Qt::RightDockWidgetArea);
        bars.addView(*tabs, L"CSummaryView", QStringLiteral("Summary"));
        bars.addView(*tabs, L"CLogView", QStringLiteral("Log"));
        // The comma and colon are separators in the saved text, so this title survives a save only
        // if it is escaped.
        bars.addView(*tabs, L"PluginView", QStringLiteral("Stats, per: thread"));
        CViewControlBar* search = bars.createBar(59404, QStringLiteral("Search"), Qt::LeftDockWidgetArea);
        bars.addView(*search, L"CSearchView", QStringLiteral("Search/Replace"));
    }
    [[nodiscard]] int dockCount() const
    {
        // A widget passed to deleteLater stays a child of the window until its deferred delete is
        // handled, and findChildren would still count it. Sending those events here makes the
        // count exact without running an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return static_cast<int>(window.findChildren<CViewControlBar*>().size());
    }
    // Members are built in the order declared, and Qt needs the application object before the
    // first widget.
    QApplication& app = test::application(); // before any widget member
    QMainWindow window;
    // Holds on to the window, so it is declared after it and destroyed before it.
    ViewControlBars bars { window, makeView };
};

} // namespace

TEST(ControlBarLayout, ParsesSavedBarsAndSkipsMalformedEntries)
{
    struct Case {
        std::wstring text;
        std::vector<SavedBar> bars;
        std::string logged;
    };
    // Damage costs as little as possible. An entry without "=" or with a non-numeric id is dropped
    // and its neighbours stay, and a tab without ":" is dropped from its bar alone. When an id
    // occurs twice, the first entry wins.
    const Case cases[] = {
        { L"59402=CScriptTreeView:Script;59403=CSummaryView:Summary,CLogView:Log",
            { { 59402, { { L"CScriptTreeView", L"Script" } } },
                { 59403, { { L"CSummaryView", L"Summary" }, { L"CLogView", L"Log" } } } },
            "" },
        { L"59402CScriptTreeView:Script;59403=CLogView:Log", { { 59403, { { L"CLogView", L"Log" } } } },
            "ERROR Unable to parse toolbar config 59402CScriptTreeView:Script" },
        { L"5940x=CLogView:Log", {}, "ERROR Unable to parse toolbar id 5940x" },
        { L"59403=CLogView,CSummaryView:Summary;", { { 59403, { { L"CSummaryView", L"Summary" } } } },
            "ERROR Unable to parse class and title from the saved tab text CLogView" },
        { L"59403=CLogView:Log;59403=CSummaryView:Summary", { { 59403, { { L"CLogView", L"Log" } } } },
            "ERROR Unable to parse toolbar config 59403=CSummaryView:Summary" },
        { L"59403=", {}, "" }, // an empty bar is not rebuilt
        { L"59403=PluginView:a%2Cb%3Ac%3Bd%3De%25f", { { 59403, { { L"PluginView", L"a,b:c;d=e%f" } } } }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        test::LogCapture log("ControlBarLayoutTest");
        EXPECT_EQ(ControlBarLayout::parseBars(c.text, logCategory("ControlBarLayoutTest")), c.bars);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
}

TEST(ControlBarLayout, FormatsBarsSoThatAnyTitleSurvives)
{
    // The middle bar has no pages and is left out of the text, so only bars 0 and 2 come back.
    const std::vector<SavedBar> bars {
        { 59402, { { L"CScriptTreeView", L"Script" } } },
        { 59405, {} },
        { 59408, { { L"PluginView", L"a,b:c;d=e%41" }, { L"CLogView", L"100%" } } },
    };
    const std::wstring text = ControlBarLayout::formatBars(bars);
    // "%" itself must be escaped: "e%41" is written as "e%2541". Left as it was, it would be read
    // back as "eA".
    EXPECT_EQ(text, L"59402=CScriptTreeView:Script;59408=PluginView:a%2Cb%3Ac%3Bd%3De%2541,CLogView:100%25");
    test::LogCapture log("ControlBarLayoutTest");
    const std::vector<SavedBar> back = ControlBarLayout::parseBars(text, logCategory("ControlBarLayoutTest"));
    EXPECT_EQ(back, (std::vector<SavedBar> { bars[0], bars[2] }));
    // A title written before escaping existed reads as it was, stray "%" included.
    EXPECT_EQ(ControlBarLayout::unescapeTitle(L"50% done %zz %2"), L"50% done %zz %2");
}

TEST(ControlBarLayout, AllocatesIdsAndSharesColumnHeights)
{
    test::LogCapture log("ControlBarLayoutTest");
    auto& category = logCategory("ControlBarLayoutTest");
    std::set<unsigned> used;
    // The loop uses up the whole range, FIRST_BAR_ID to FIRST_BAR_ID + 995. The next request finds
    // nothing and returns 0, which therefore never stands for a real bar.
    for (int i = 0; i < 996; ++i) {
        const unsigned id = ControlBarLayout::nextControlBarId(used, category);
        ASSERT_EQ(id, ControlBarLayout::FIRST_BAR_ID + static_cast<unsigned>(i));
        used.insert(id);
    }
    EXPECT_EQ(ControlBarLayout::nextControlBarId(used, category), 0u);
    EXPECT_NE(
        log.text().find("ERROR Unable to allocate new control bar ID - 1000 control bars used???"), std::string::npos);
    // A freed id in the middle is handed out again, so allocation searches for a gap and does not
    // simply count upwards.
    used.erase(59500);
    EXPECT_EQ(ControlBarLayout::nextControlBarId(used, category), 59500u);

    // -1 means no preferred height. Two bars without one share 600 equally at 300 each; if the
    // other wants 100, this one gets 500; its own wish of 100 is granted as it is.
    EXPECT_EQ(ControlBarLayout::calcApportionedHeight(-1, 600, 2, { -1 }), 300);
    EXPECT_EQ(ControlBarLayout::calcApportionedHeight(-1, 600, 2, { 100 }), 500);
    EXPECT_EQ(ControlBarLayout::calcApportionedHeight(100, 600, 2, { -1 }), 100);
    // 225 is (600 - 150) / 2. The 400, which is more than an equal share of 200, does not enter
    // the sum.
    EXPECT_EQ(ControlBarLayout::calcApportionedHeight(-1, 600, 3, { 150, 400 }), 225);
    // With no bars the answer is 0, so the count must not be used as a divisor unchecked.
    EXPECT_EQ(ControlBarLayout::calcApportionedHeight(-1, 600, 0, {}), 0);
}

TEST(TabView, SelectsAndRemovesPagesAsTheFrameExpects)
{
    test::application();
    CTabView tabs;
    std::vector<QWidget*> activated;
    QObject::connect(&tabs, &CTabView::pageActivated, [&](QWidget* view) { activated.push_back(view); });
    auto* a = new QLabel("a");
    EXPECT_EQ(tabs.addPage("A", a, L"CSummaryView"), 0);
    EXPECT_EQ(tabs.getActivePage(), 0);
    // The first page becomes active by itself and is announced exactly once.
    EXPECT_EQ(activated, std::vector<QWidget*> { a });
    auto* b = new QLabel("b");
    auto* c = new QLabel("c");
    tabs.addPage("B", b, L"CLogView");
    // Position -1 appends, as leaving the argument out does.
    tabs.addPage("C", c, L"CSearchView", -1);
    EXPECT_EQ(tabs.getActivePage(), 0); // later pages stay in the background
    EXPECT_EQ(tabs.findPage(L"CLogView"), b);
    // The class name must match in full; a prefix finds nothing.
    EXPECT_EQ(tabs.findPage(L"CLog"), nullptr);
    EXPECT_TRUE(tabs.activatePage(L"CSearchView"));
    EXPECT_EQ(tabs.getPageTitle(2), QStringLiteral("C"));
    // An index past the end gives an empty result, which differs from a page whose title is empty.
    EXPECT_FALSE(tabs.getPageTitle(3));
    // Removing the selected last page of three selects the second.
    EXPECT_TRUE(tabs.removePage(2, true));
    EXPECT_EQ(tabs.getActivePage(), 1);
    EXPECT_EQ(activated.back(), b);
    EXPECT_FALSE(tabs.removePage(5, true));
    // Leaves a single page, so the next removal empties the view and the active index becomes -1.
    tabs.removePage(0, true);
    EXPECT_TRUE(tabs.removePage(0, true));
    EXPECT_EQ(tabs.getActivePage(), -1);
}

TEST(ViewControlBars, SavedLayoutIsRebuiltWithTheSameBarsPagesAndPlaces)
{
    test::TempDir dir;
    const auto ini = dir.path() / "Ostrel.ini";
    std::vector<SavedBar> saved;
    {
        Frame frame;
        frame.buildDefault();
        frame.bars.getBar(59404)->hide();
        // Puts the search bar below the tree bar, so the saved state holds a split column as well
        // as a hidden bar.
        frame.window.splitDockWidget(frame.bars.getBar(59402), frame.bars.getBar(59404), Qt::Vertical);
        saved = frame.bars.savedBars();
        settings::Settings settings(ini);
        frame.bars.saveLayout(settings);
        // Writes the values to disk before the second Settings object opens the same file.
        settings.sync();
    }
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[1].pages[2], (SavedPage { L"PluginView", L"Stats, per: thread" }));

    // buildDefault is not called on this frame, so whatever it holds after loadLayout comes from
    // the file.
    Frame frame;
    test::LogCapture log("CViewControlBar");
    settings::Settings settings(ini);
    ASSERT_TRUE(frame.bars.loadLayout(settings)) << log.text();
    EXPECT_EQ(frame.bars.savedBars(), saved);
    EXPECT_EQ(frame.bars.getIds(), (std::vector<unsigned> { 59402, 59403, 59404 }));
    EXPECT_EQ(frame.window.dockWidgetArea(frame.bars.getBar(59403)), Qt::RightDockWidgetArea);
    // The bar text has no field for area or visibility, so these checks show that the window state
    // was restored too.
    EXPECT_TRUE(frame.bars.getBar(59404)->isHidden());
    EXPECT_FALSE(frame.bars.getBar(59402)->isHidden());
    auto* plugin = dynamic_cast<PluginView*>(frame.bars.findPluginView(L"Stats, per: thread"));
    ASSERT_NE(plugin, nullptr);
    // A page sits in an inner container of the tab view, so the tab view is two parents up.
    EXPECT_EQ(
        frame.bars.findView(L"CLogView")->parentWidget()->parentWidget(), &frame.bars.getBar(59403)->getTabView());
    EXPECT_EQ(frame.bars.findBar(L"CSearchView"), frame.bars.getBar(59404));
}

TEST(ViewControlBars, UnusableSavedLayoutFallsBackAndSaysSo)
{
    struct Case {
        const char* name;
        std::wstring bars;
        std::wstring state; // empty: the state saved with the bars
        std::string logged;
    };
    // The first three cases give no usable bar. The last two have good bar text and fail only at
    // the window state, when the bars have already been described.
    const Case cases[] = {
        { "nothing saved", L"", L"", "INFO No saved tool bar config found" },
        { "garbage text", L"garbage;;=,", L"", "holds no usable bar: using the default layout" },
        { "unknown classes only", L"59402=CNoSuchView:X", L"",
            "ERROR Unable to recreate view CNoSuchView - view class does not exist or is incorrect type" },
        { "corrupt state", L"59402=CScriptTreeView:Script", L"AAAAbm90IGEgc3RhdGU=",
            "ERROR Saved bar positions cannot be restored: using the default layout" },
        { "state of another version", L"59402=CScriptTreeView:Script", L"version 7",
            "ERROR Saved bar positions cannot be restored: using the default layout" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        settings::Settings settings(dir.path() / "Ostrel.ini");
        {
            // This frame exists only to produce a genuine window state. Saved with version number
            // 7, it is well formed but refused by a restore that expects another number.
            Frame other;
            other.buildDefault();
            const QByteArray foreign = other.window.saveState(7).toBase64();
            // "version 7" is a marker in the table and is replaced here by the real state in
            // Base64.
            settings.setString(settings::SECTION_MAIN_WINDOW, ViewControlBars::KEY_STATE,
                c.state == L"version 7" ? QString::fromLatin1(foreign).toStdWString() : c.state);
        }
        settings.setString(settings::SECTION_SETTINGS, ViewControlBars::KEY_BARS, c.bars);
        Frame frame;
        test::LogCapture log("CViewControlBar");
        EXPECT_FALSE(frame.bars.loadLayout(settings));
        EXPECT_TRUE(frame.bars.getIds().empty());
        // A failed load must leave nothing half built. A leftover dock would also get in the way
        // of the default bars, which use the same ids.
        EXPECT_EQ(frame.dockCount(), 0);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        frame.buildDefault(); // what the program does next
        EXPECT_EQ(frame.bars.getIds(), (std::vector<unsigned> { 59402, 59403, 59404 }));
    }
}

TEST(ViewControlBars, MovedAndExtractedPagesLeaveNoEmptyBarBehind)
{
    Frame frame;
    frame.buildDefault();
    CTabView& search = frame.bars.getBar(59404)->getTabView();
    CTabView& views = frame.bars.getBar(59403)->getTabView();
    // The only page of the search bar moves to the second tab of the other bar.
    EXPECT_TRUE(search.movePage(0, views, 1));
    EXPECT_EQ(views.getPageTitle(1), QStringLiteral("Search/Replace"));
    EXPECT_EQ(views.getActivePage(), 1);
    EXPECT_EQ(frame.bars.getBar(59404), nullptr);
    EXPECT_EQ(frame.dockCount(), 2);

    // The tree page dropped right of the window's centre goes into a new bar on the right.
    CTabView& tree = frame.bars.getBar(59402)->getTabView();
    const QPoint right = frame.window.mapToGlobal(QPoint(900, 300));
    CViewControlBar* extracted = frame.bars.extractPage(tree, 0, right);
    ASSERT_NE(extracted, nullptr);
    // 59404 is free again, yet new ids start at FIRST_BAR_ID, so an extracted bar does not take
    // the id of a default one.
    EXPECT_EQ(extracted->getId(), ControlBarLayout::FIRST_BAR_ID);
    // A new bar gets a general title; the page keeps its own on the tab.
    EXPECT_EQ(extracted->windowTitle(), QStringLiteral("Ostrel View"));
    EXPECT_EQ(frame.window.dockWidgetArea(extracted), Qt::RightDockWidgetArea);
    EXPECT_EQ(extracted->getTabView().getPageTitle(0), QStringLiteral("Script"));
    EXPECT_EQ(frame.bars.getBar(59402), nullptr);
    const QPoint left = frame.window.mapToGlobal(QPoint(100, 300));
    CViewControlBar* leftBar = frame.bars.extractPage(views, 0, left);
    ASSERT_NE(leftBar, nullptr);
    EXPECT_EQ(frame.window.dockWidgetArea(leftBar), Qt::LeftDockWidgetArea);

    const std::wstring text = ControlBarLayout::formatBars(frame.bars.savedBars());
    // Bars that lost their last page are missing from the text, and the new ones follow in the
    // order they were made. In the titles only the comma and colon are escaped; the space and "/"
    // stay.
    EXPECT_EQ(text,
        L"59403=CSearchView:Search/Replace,CLogView:Log,PluginView:Stats%2C per%3A thread;"
        L"59408=CScriptTreeView:Script;59409=CSummaryView:Summary");
}

TEST(ViewControlBars, HidingAllBarsAndShowingThemAgainBringsBackTheSameBars)
{
    Frame frame;
    frame.buildDefault();
    frame.bars.getBar(59404)->hide();
    frame.bars.showToolbars(ViewControlBars::Visibility::Hide);
    // isHidden reports an explicit hide. The window is not shown in this test, so isVisible would
    // be false for each bar and prove nothing.
    for (unsigned id : frame.bars.getIds())
        EXPECT_TRUE(frame.bars.getBar(id)->isHidden()) << id;
    // Id 0 asks createBar to pick a free id. This bar was not among those visible when all were
    // hidden, so a plain Show must leave it hidden.
    CViewControlBar* later = frame.bars.createBar(0, "later", Qt::LeftDockWidgetArea);
    frame.bars.addView(*later, L"CLogView", "Log 2");
    later->hide();
    frame.bars.showToolbars(ViewControlBars::Visibility::Show);
    EXPECT_FALSE(frame.bars.getBar(59402)->isHidden());
    EXPECT_FALSE(frame.bars.getBar(59403)->isHidden());
    EXPECT_TRUE(frame.bars.getBar(59404)->isHidden());
    EXPECT_TRUE(later->isHidden());

    frame.bars.showToolbars(ViewControlBars::Visibility::Hide);
    // Force::Yes shows the bars that were hidden beforehand as well, not just the remembered ones.
    frame.bars.showToolbars(ViewControlBars::Visibility::Show, ViewControlBars::Force::Yes);
    for (unsigned id : frame.bars.getIds())
        EXPECT_FALSE(frame.bars.getBar(id)->isHidden()) << id;
}

TEST(ViewControlBars, ShowTabActivatesShowsAndToggles)
{
    Frame frame;
    frame.buildDefault();
    CViewControlBar* bar = frame.bars.getBar(59403);
    bar->hide();
    // Toggling hides a tab only if it is already on view. Here the bar is hidden, so the same call
    // shows it and selects page 1.
    EXPECT_TRUE(frame.bars.showTab(L"CLogView", true));
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->getTabView().getActivePage(), 1);
    EXPECT_TRUE(frame.bars.showTab(L"CLogView", false)); // visible and active, no toggle: stays
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(frame.bars.showTab(L"CLogView", true));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(frame.bars.showTab(L"CNoSuchView", true));
}

namespace {

// Presses on a tab, drags past the start distance and releases at a global point.
void dragTab(QTabBar& bar, int tab, const QPoint& globalTarget)
{
    const QPoint start = bar.tabRect(tab).center();
    // The events go straight to the tab bar, even when the point lies outside it, as they would
    // while a real drag holds the mouse. The local position is worked out anew from the global one
    // each time.
    const auto send = [&bar](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, bar.mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &event);
    };
    send(QEvent::MouseButtonPress, bar.mapToGlobal(start), Qt::LeftButton);
    // A move of 30 by 30 is well past Qt's default start distance of 10 pixels, so the drag begins
    // before the jump to the target.
    send(QEvent::MouseMove, bar.mapToGlobal(start + QPoint(30, 30)), Qt::LeftButton);
    send(QEvent::MouseMove, globalTarget, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, globalTarget, Qt::NoButton);
}

} // namespace

TEST(ViewControlBars, DraggingATabMovesItOrTakesItOutIntoANewBar)
{
    Frame frame;
    frame.buildDefault();
    frame.window.move(0, 0);
    frame.window.resize(700, 500);
    frame.window.show();
    ASSERT_TRUE(test::waitFor([&] { return frame.window.isVisible() && frame.bars.getBar(59403)->isVisible(); }));
    CTabView& views = frame.bars.getBar(59403)->getTabView();
    CTabView& tree = frame.bars.getBar(59402)->getTabView();
    // A visible bar may not yet have its final geometry, so this waits until a widget is really
    // found at the tab used as drop target.
    ASSERT_TRUE(test::waitFor([&] {
        return QApplication::widgetAt(views.tabBar()->mapToGlobal(views.tabBar()->tabRect(1).center())) != nullptr;
    }));

    // Onto the second tab of another bar: the page moves there and its emptied bar goes.
    dragTab(*tree.tabBar(), 0, views.tabBar()->mapToGlobal(views.tabBar()->tabRect(1).center()));
    EXPECT_EQ(views.getPageTitle(1), QStringLiteral("Script"));
    EXPECT_EQ(views.getActivePage(), 1);
    EXPECT_EQ(frame.bars.getBar(59402), nullptr);

    // Released on its own tab view but over no tab: the page goes to the end.
    dragTab(*views.tabBar(), 1, views.mapToGlobal(views.rect().center()));
    EXPECT_EQ(views.getPageCount(), 4);
    EXPECT_EQ(views.getPageTitle(3), QStringLiteral("Script"));

    // Dropped outside every window, right of the main window: a new bar on the right.
    const QPoint outside = frame.window.mapToGlobal(QPoint(frame.window.width() + 50, 10));
    dragTab(*views.tabBar(), 3, outside);
    ASSERT_EQ(frame.bars.getIds(), (std::vector<unsigned> { 59403, 59404, ControlBarLayout::FIRST_BAR_ID }));
    CViewControlBar* extracted = frame.bars.getBar(ControlBarLayout::FIRST_BAR_ID);
    EXPECT_EQ(extracted->getTabView().getPageTitle(0), QStringLiteral("Script"));
    EXPECT_EQ(frame.window.dockWidgetArea(extracted), Qt::RightDockWidgetArea);
    EXPECT_EQ(views.getPageCount(), 3);
}

TEST(ViewControlBars, ColumnHeightHonoursAPreferredHeight)
{
    Frame frame;
    frame.buildDefault();
    frame.window.resize(900, 700);
    CViewControlBar* tree = frame.bars.getBar(59402);
    CViewControlBar* search = frame.bars.getBar(59404);
    frame.window.splitDockWidget(tree, search, Qt::Vertical);
    // Dock heights are settled only once the window is shown, so the wait must come before sharing
    // the column.
    frame.window.show();
    ASSERT_TRUE(test::waitFor([&] { return search->isVisible() && search->height() > 0; }));
    search->setPreferredHeight(150);
    frame.bars.shareColumn(Qt::LeftDockWidgetArea);
    // The new height may take effect only as events are handled, so it is polled for and not read
    // once.
    EXPECT_TRUE(test::waitFor([&] { return search->height() == 150; }, 2000)) << search->height();
    // The tree bar takes what the search bar's 150 leaves of the 700 pixel window.
    EXPECT_GT(tree->height(), 300);
}
