// Clicks recorded in the real main window on a wiki-shaped page whose tools menu draws each link
// as an icon (an svg and its path) beside a label: a click on the icon is a click on its link,
// recorded with a reference that finds the link again, so the replay reaches the edit page. And
// Ctrl and Alt held while recording only choose that navigations are recorded: the link and the
// form's button open in the main view, and the navigation is the button's. Both on the offscreen
// platform and, run again by the test itself, on a private X server where the held keys are the
// X server's own.
#include "tests/ui/shell/TesterWindow.h"

#include "core/browser/ElementReference.h"
#include "core/browser/FormValue.h"
#include "core/engine/Step.h"
#include "platform/desktop/DesktopDisplay.h"
#include "tests/support/FixtureSite.h"
#include "tests/ui/support/OnPrivateX.h"
#include "tests/support/TestLabels.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>

#include <X11/keysym.h>

#include <cstdlib>

using namespace ostrel;
using namespace ostrel::test;

// The file's own helpers (the unity build compiles it with other tests of the folder).
namespace iconlink {
namespace {

// tests/fixtures/servers/wiki_tools_site.py
class WikiToolsSite : public FixtureSite {
public:
    WikiToolsSite()
        : FixtureSite("wiki_tools_site.py")
    {
    }
};

constexpr const char* ON_X = "OSTREL_ICON_LINK_ON_X";

bool onX() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

// Whether this run is the one to do the work: on the offscreen platform when not asked for X, on
// the X server when asked (the test starts that run itself).
bool runHere(bool wantX)
{
    if (isRunOnPrivateX(ON_X))
        return wantX;
    if (wantX) {
        runThisTestOnPrivateX(ON_X, std::chrono::milliseconds(400000));
        return false;
    }
    return true;
}

// A point of an element's box, at fractions of its width and height.
QPoint pointIn(Tester& tester, const std::wstring& selector, double across, double down)
{
    const auto box = nlohmann::json::parse(tester.view().evaluate({},
        L"(() => { const r = document.querySelector('" + selector
            + L"').getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()"));
    return QPoint(static_cast<int>(box[0].get<double>() + box[2].get<double>() * across),
        static_cast<int>(box[1].get<double>() + box[3].get<double>() * down));
}

// What the page shows at that point: the tag of the element a press there lands on.
std::wstring tagAt(Tester& tester, QPoint point)
{
    return tester.evaluate(
        L"document.elementFromPoint(" + std::to_wstring(point.x()) + L", " + std::to_wstring(point.y()) + L").tagName");
}

// The values of the step's navigations' chosen references, in order ("<none>" without one).
std::vector<std::wstring> navigationValues(ScriptItem& step)
{
    std::vector<std::wstring> values;
    for (Navigation* navigation : descendantsOf<Navigation>(step))
        values.push_back(navigation->getSelectedReference() ? navigation->getValue() : L"<none>");
    return values;
}

std::string listed(const std::vector<std::wstring>& values)
{
    std::string text;
    for (const std::wstring& value : values)
        text += "[" + toUtf8(value) + "] ";
    return text;
}

// Ctrl and Alt held down by the tester while it lives: on the X server as its keyboard has them
// (what the program reads there), offscreen as the window system's last key events say.
class RecordKeysHeld {
public:
    explicit RecordKeysHeld(Tester& tester)
        : m_tester(tester)
    {
        if (onX()) {
            m_display = desktop::DesktopDisplay::open();
            EXPECT_NE(m_display, nullptr);
        }
        // Offscreen, the keys held are those of the last input event: one the view makes of its
        // own meanwhile says none, so they are pressed again until the program sees them.
        EXPECT_TRUE(waitUntil(
            [&] {
                if (tester.doc().record().isNavigationRecordMode())
                    return true;
                press();
                return tester.doc().record().isNavigationRecordMode();
            },
            SESSION_PAGE_WAIT))
            << "the program does not see Ctrl and Alt held";
    }
    RecordKeysHeld(const RecordKeysHeld&) = delete;
    RecordKeysHeld& operator=(const RecordKeysHeld&) = delete;
    ~RecordKeysHeld()
    {
        if (m_display) {
            m_display->sendKey(XK_Alt_L, false);
            m_display->sendKey(XK_Control_L, false);
        } else if (!onX()) {
            QTest::keyRelease(window(), Qt::Key_Alt, Qt::ControlModifier);
            QTest::keyRelease(window(), Qt::Key_Control, Qt::NoModifier);
        }
        EXPECT_TRUE(waitUntil([&] { return !m_tester.doc().record().isNavigationRecordMode(); }, SESSION_PAGE_WAIT));
    }

    void press()
    {
        if (m_display) {
            EXPECT_TRUE(m_display->sendKey(XK_Control_L, true));
            EXPECT_TRUE(m_display->sendKey(XK_Alt_L, true));
        } else if (!onX()) {
            QTest::keyPress(window(), Qt::Key_Control, Qt::ControlModifier);
            QTest::keyPress(window(), Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
        }
    }
    // A press of the left button with the keys held.
    void click(const QPoint& at)
    {
        QTest::mouseClick(m_tester.input(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, at);
    }

private:
    QWindow* window() { return m_tester.frame().windowHandle(); }

    Tester& m_tester;
    std::unique_ptr<desktop::DesktopDisplay> m_display;
};

// A click on each part of the tools menu's edit link, recorded in navigation mode, replays in the
// window; the first also saved and played by ostrun and unattended by ostrel.
void iconLinkRecordedAndReplayed()
{
    struct Case {
        const char* where;
        std::wstring selector;
        double across;
        double down;
        std::wstring tag; // what the press lands on
        bool runners;
    };
    const Case cases[] = {
        { "the icon's path", L"a.edit path", 0.5, 0.5, L"\"path\"", true },
        { "the icon's box beside the path", L"a.edit svg", 0.06, 0.06, L"\"svg\"", false },
        { "the label", L"a.edit span", 0.5, 0.5, L"\"SPAN\"", false },
    };
    WikiToolsSite site;
    TempDir home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Tester tester;
        ASSERT_NO_FATAL_FAILURE(tester.startRecordingNavigations());
        tester.go(site.url("/doku.php?id=playground:icons"));
        ASSERT_TRUE(tester.pageIs(L"playground:icons"));
        recordingQuiet(tester);
        const int edits = site.count("edits");
        const QPoint at = pointIn(tester, c.selector, c.across, c.down);
        ASSERT_EQ(tagAt(tester, at), c.tag);
        QTest::mouseClick(tester.input(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(tester.pageIs(L"Edit playground:icons"));
        recordingQuiet(tester);
        tester.toolButton(commands::RECORD);
        ASSERT_TRUE(waitUntil([&] { return !tester.engine().isRecording(); }, SESSION_PAGE_WAIT));
        ASSERT_EQ(site.count("edits"), edits + 1) << site.stats();

        Step& step = *tester.doc().play().getCurrentStep();
        const std::vector<std::wstring> values = navigationValues(step);
        ASSERT_EQ(values, std::vector<std::wstring> { L"Edit this page" }) << listed(values);

        tester.menu(commands::REWIND);
        tester.key(Qt::Key_F5);
        ASSERT_TRUE(tester.playEnded());
        EXPECT_EQ(site.count("edits"), edits + 2) << "in the window: " << site.stats();
        if (!c.runners)
            continue;

        const std::filesystem::path file = home.path() / "icons.ox";
        tester.env.chosenFile = file.wstring();
        tester.key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(std::filesystem::exists(file)) << "Ctrl+S wrote nothing";
        const auto runs = {
            std::pair { QString::fromStdString(runnerProgram().string()),
                QStringList { QStringLiteral("-e"), QStringLiteral("MSHTML"), QStringLiteral("-i"), QStringLiteral("1"),
                    QString::fromStdString(file.string()) } },
            std::pair { QStringLiteral(OSTREL_PROGRAM),
                QStringList {
                    QStringLiteral("-playAll"), QStringLiteral("-autoExit"), QString::fromStdString(file.string()) } },
        };
        for (const auto& [program, arguments] : runs) {
            SCOPED_TRACE(program.toStdString());
            const int before = site.count("edits");
            std::string output;
            EXPECT_EQ(runToEnd(program, arguments, home, &output), 0) << output;
            EXPECT_EQ(site.count("edits"), before + 1) << site.stats() << "\n" << output;
        }
    }
}

// Recording requests, the tester holds Ctrl and Alt to record the icon link and then the edit
// form's button as navigations: both open in the main view (no new window), the navigations are
// the link's and the button's, the summary typed before is the populator's, and the replay in the
// window saves again.
void recordKeysOpenPagesInTheMainView()
{
    WikiToolsSite site;
    Tester tester;
    int popups = 0;
    QObject::connect(&tester.view(), &CBrowserView::popupOpened, [&popups](CBrowserView*) { ++popups; });
    tester.menu(commands::FILE_NEW);
    ASSERT_FALSE(tester.doc().record().isNavigationRecordModeChosen());
    if (!tester.engine().isRecording())
        tester.toolButton(commands::RECORD);
    ASSERT_TRUE(tester.engine().isRecording());
    tester.go(site.url("/doku.php?id=playground:keys"));
    ASSERT_TRUE(tester.pageIs(L"playground:keys"));
    recordingQuiet(tester);
    ASSERT_EQ(browsesOf(*tester.doc().play().getCurrentStep()).size(), 1u);

    {
        RecordKeysHeld keys(tester);
        keys.click(pointIn(tester, L"a.edit path", 0.5, 0.5));
        EXPECT_TRUE(tester.pageIs(L"Edit playground:keys")) << "the main view did not open the link";
        recordingQuiet(tester);
    }
    EXPECT_EQ(popups, 0) << "the link opened a new window";
    EXPECT_EQ(site.count("edits"), 1) << site.stats();

    // The tester clicks into the summary, types, and sends the form with the keys held.
    tester.click(L"#edit__summary");
    QTest::keyClicks(tester.input(), QStringLiteral("Tidied"));
    ASSERT_TRUE(
        waitUntil([&] { return tester.evaluate(L"document.querySelector('#edit__summary').value") == L"\"Tidied\""; },
            SESSION_PAGE_WAIT));
    {
        RecordKeysHeld keys(tester);
        keys.click(tester.centreOf(L"#save"));
        EXPECT_TRUE(tester.pageShows(L"Tidied")) << "the main view did not show the saved page";
        recordingQuiet(tester);
    }
    EXPECT_EQ(popups, 0) << "the form opened a new window";
    EXPECT_EQ(site.count("saves"), 1) << site.stats();
    tester.toolButton(commands::RECORD);
    ASSERT_TRUE(waitUntil([&] { return !tester.engine().isRecording(); }, SESSION_PAGE_WAIT));

    Step& step = *tester.doc().play().getCurrentStep();
    const std::vector<std::wstring> values = navigationValues(step);
    EXPECT_EQ(values, (std::vector<std::wstring> { L"Edit this page", L"Save" })) << listed(values);
    std::vector<std::wstring> summaries;
    for (FormPopulator* populator : descendantsOf<FormPopulator>(step))
        for (FormValue* value : populator->getFormValues())
            if (value->getName() == L"summary")
                summaries.push_back(value->getValue());
    EXPECT_EQ(summaries, std::vector<std::wstring> { L"Tidied" });

    tester.menu(commands::REWIND);
    tester.key(Qt::Key_F5);
    ASSERT_TRUE(tester.playEnded());
    EXPECT_EQ(site.count("edits"), 2) << "in the window: " << site.stats();
    EXPECT_EQ(site.count("saves"), 2) << "in the window: " << site.stats();
    EXPECT_EQ(popups, 0);
}

} // namespace
} // namespace iconlink

OSTREL_TEST_LABEL(TesterIconLink, browser);

TEST(TesterIconLink, AClickOnAToolsMenuIconRecordsItsLinkAndReplaysTheEdit)
{
    if (iconlink::runHere(false))
        iconlink::iconLinkRecordedAndReplayed();
}

TEST(TesterIconLink, AClickOnAToolsMenuIconRecordsItsLinkAndReplaysTheEditOnX)
{
    if (iconlink::runHere(true))
        iconlink::iconLinkRecordedAndReplayed();
}

TEST(TesterIconLink, CtrlAndAltHeldWhileRecordingOpenTheLinkAndTheFormInTheMainView)
{
    if (iconlink::runHere(false))
        iconlink::recordKeysOpenPagesInTheMainView();
}

TEST(TesterIconLink, CtrlAndAltHeldWhileRecordingOpenTheLinkAndTheFormInTheMainViewOnX)
{
    if (iconlink::runHere(true))
        iconlink::recordKeysOpenPagesInTheMainView();
}
