// Screen shots, captured images, colour and JScript checks and script host items played by the
// main window in its browser view, against pages of known colours and frames
// (tests/fixtures/www/capture); the desktop is a private X server of the test's own.
#include "tests/support/TestBounds.h"
#include "ui/shell/CommandTable.h"
#include "app/shell/DocumentFile.h"
#include "ui/shell/FrameScreenShots.h"
#include "ui/shell/MainFrame.h"

#include "app/items/capture/BitmapCheckItem.h"
#include "app/items/capture/CaptureItem.h"
#include "app/items/capture/ScreenShot.h"
#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/Request.h"
#include "app/items/checks/JScriptCheck.h"
#include "app/items/save/SaveItem.h"
#include "app/items/scripthost/WSHItem.h"
#include "base/Text.h"
#include "core/engine/Playable.h"
#include "core/model/Variable.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// A script of one step whose first item loads the colours page into the view; the test adds the
// items that act on it.
class CaptureScript {
public:
    CaptureScript()
    {
        m_document.file().onNewDocument();
        m_document.file().resetDocument();
        m_step = m_document.getRoot().addItem(std::make_unique<Step>(&m_document, L"Step 1"));
        auto& request = add(std::make_unique<Request>(&m_document));
        const std::string url = HttpFixtureServer::staticFiles().url("/capture/colours.html");
        const std::string host = url.substr(7, url.find('/', 7) - 7);
        request.setProtocol(L"http");
        request.setHost(fromUtf8(host));
        request.setPath(L"/capture/colours.html");
        request.setTargetWindow(L":0");
        request.setQuiescenceTimeMs(200);
    }
    template <typename Item> Item& add(std::unique_ptr<Item> item)
    {
        return static_cast<Item&>(*m_step->addItem(std::move(item)));
    }
    // An assertion marked failed when its one check fails.
    template <typename Check> long assertThat(std::unique_ptr<Check> check, bool screenShotOnFailure = false)
    {
        auto& assertion = add(std::make_unique<Assertion>(&m_document));
        assertion.setViolationAction(Assertion::MARK_AS_FAILED);
        assertion.setCaptureScreenShot(screenShotOnFailure);
        assertion.addItem(std::move(check));
        return assertion.getId();
    }
    [[nodiscard]] COstrelDoc& document() { return m_document; }
    void open(CMainFrame& frame, const std::filesystem::path& file)
    {
        ASSERT_TRUE(m_document.file().onSaveDocument(file.wstring()));
        ASSERT_TRUE(frame.openDocument(file.wstring()));
    }

private:
    COstrelDoc m_document;
    ScriptItem* m_step = nullptr;
};

void playAll(CMainFrame& frame)
{
    frame.runCommand(commands::PLAY_ALL);
    ASSERT_TRUE(waitUntil([&] { return !frame.document().getEngine().isPlaying(); }, PLAY_DEADLINE))
        << "play did not end";
}

std::unique_ptr<BitmapCheckItem> colourCheck(int x, int y, int r, int g, int b, int tolerance = 0)
{
    auto check = std::make_unique<BitmapCheckItem>();
    check->setX(x);
    check->setY(y);
    check->setR(r);
    check->setG(g);
    check->setB(b);
    check->setRGBTolerance(tolerance);
    return check;
}

std::unique_ptr<JScriptCheck> scriptCheck(
    const std::wstring& script, std::int32_t frameType = JScriptCheck::FRAME_TOP, const std::wstring& frameName = {})
{
    auto check = std::make_unique<JScriptCheck>();
    check->setScript(script);
    check->setFrameType(frameType);
    check->setFrameName(frameName);
    return check;
}

template <typename Item> Item* itemOf(CMainFrame& frame, long id)
{
    return dynamic_cast<Item*>(frame.document().getRoot().find(id));
}

// The verdict of an assertion and the condition it recorded ("" when it passed).
std::pair<bool, std::wstring> verdict(CMainFrame& frame, long id)
{
    auto* assertion = itemOf<Assertion>(frame, id);
    if (!assertion)
        return { false, L"<no assertion>" };
    std::wstring condition;
    for (const auto& child : assertion->getSubItems())
        if (const auto* failure = dynamic_cast<const AssertionFailure*>(child.get()))
            condition = failure->getDescription();
    return { assertion->isPassed(), condition };
}

// An X server of the test's own on a free display, with a screen of known size; DISPLAY names it
// while it lives.
class CaptureXServer {
public:
    CaptureXServer()
    {
        m_previous = std::getenv("DISPLAY") ? std::optional<std::string>(std::getenv("DISPLAY")) : std::nullopt;
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("320x240x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        m_server.start();
        if (m_server.waitForStarted(10000) && waitUntil([this] { return m_server.canReadLine(); }, 10s)) {
            const QByteArray display = m_server.readLine().trimmed();
            ::setenv("DISPLAY", (":" + display.toStdString()).c_str(), 1);
            m_ready = true;
        }
    }
    ~CaptureXServer()
    {
        if (m_previous)
            ::setenv("DISPLAY", m_previous->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        m_server.terminate();
        m_server.waitForFinished(scaledMs(5000));
    }
    [[nodiscard]] bool ready() const { return m_ready; }

private:
    QProcess m_server;
    std::optional<std::string> m_previous;
    bool m_ready = false;
};

} // namespace

OSTREL_TEST_LABEL(MainFrameCapture, browser);

// Screen shots take the view's page (scaled) and the desktop into the script; colour checks pass
// and fail on the page's pixels; a failing assertion that asks for it keeps a picture of the page
// under its failure record.
TEST(MainFrameCapture, ScreenShotsAndColourChecksWorkOnThePageTheViewShows)
{
    FrameEnvironment env;
    env.frame->resize(1200, 900);
    env.frame->show();
    const CaptureXServer desktop;
    ASSERT_TRUE(desktop.ready()) << "Xvfb did not start";
    CaptureScript script;
    COstrelDoc& writer = script.document();
    auto& pageShot = script.add(std::make_unique<ScreenShot>(&writer));
    pageShot.setLabel(L"Colours");
    pageShot.setScalingPercent(50);
    auto& desktopShot = script.add(std::make_unique<ScreenShot>(&writer));
    desktopShot.setSource(std::wstring(ScreenShot::SOURCE_DESKTOP));
    desktopShot.setAddLabel(false);
    auto& review = script.add(std::make_unique<ManualReviewItem>(&writer));
    const long pageShotId = pageShot.getId();
    const long desktopShotId = desktopShot.getId();
    const long reviewId = review.getId();
    struct Case {
        const char* name;
        std::unique_ptr<BitmapCheckItem> check;
        bool passes;
        std::wstring condition;
    };
    Case cases[] = {
        { "red square", colourCheck(50, 50, 255, 0, 0), true, L"" },
        { "blue square within tolerance", colourCheck(150, 50, 0, 0, 250, 5), true, L"" },
        { "green nowhere", colourCheck(50, 50, 0, 255, 0), false, L"Color RGB(0,255,0) not found" },
        { "blue found beside the point", colourCheck(98, 50, 0, 0, 255), false, L"Color RGB(0,0,255) not found" },
        { "white off the page's squares", colourCheck(250, 50, 255, 255, 255), true, L"" },
    };
    cases[3].check->setXTolerance(4); // the area reaches x 101, inside the blue square
    cases[3].check->setYTolerance(1);
    cases[3].passes = true;
    cases[3].condition = L"";
    std::vector<long> assertions;
    for (Case& c : cases)
        assertions.push_back(script.assertThat(std::move(c.check), std::string_view(c.name) == "green nowhere"));
    script.open(*env.frame, env.folder.file("colours.ox"));

    playAll(*env.frame);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(verdict(*env.frame, assertions[i]), std::pair(cases[i].passes, cases[i].condition));
    }
    auto* shot = itemOf<ScreenShot>(*env.frame, pageShotId);
    ASSERT_NE(shot, nullptr);
    const auto pageCaptures = itemsOf<const CaptureItem>(*shot);
    ASSERT_EQ(pageCaptures.size(), 1u);
    EXPECT_EQ(pageCaptures[0]->getName(), L"Colours");
    const screen::Picture page = pageCaptures[0]->loadImage();
    // JPEG is near enough: the red square stays red at half size (below the label line).
    const std::optional<screen::Rgb> red = page.pixel(25, 40);
    ASSERT_TRUE(red.has_value());
    EXPECT_GT(red->red, 200);
    EXPECT_LT(red->green + red->blue, 80);

    const auto desktopCaptures = itemsOf<const CaptureItem>(*itemOf<ScreenShot>(*env.frame, desktopShotId));
    ASSERT_EQ(desktopCaptures.size(), 1u);
    EXPECT_EQ(desktopCaptures[0]->loadImage().width(), 320);
    EXPECT_EQ(desktopCaptures[0]->loadImage().height(), 240);

    const auto reviewCaptures = itemsOf<const CaptureItem>(*itemOf<ScreenShot>(*env.frame, reviewId));
    ASSERT_EQ(reviewCaptures.size(), 1u);
    EXPECT_EQ(reviewCaptures[0]->getSummary().getAttribute(L"reviews"), 1);

    // Only the failing assertion that asked for one has a picture, under its record: the page at
    // full size, twice the size of the half-scale shot.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto* assertion = itemOf<Assertion>(*env.frame, assertions[i]);
        std::size_t pictures = 0;
        for (const auto& child : assertion->getSubItems())
            if (dynamic_cast<const AssertionFailure*>(child.get()))
                for (const CaptureItem* capture : itemsOf<const CaptureItem>(*child)) {
                    ++pictures;
                    EXPECT_EQ(capture->getName(), L"Assertion Failure - Color RGB(0,255,0) not found");
                    const screen::Picture full = capture->loadImage();
                    EXPECT_EQ(full.width() / 2, page.width());
                    EXPECT_EQ(full.height() / 2, page.height());
                    EXPECT_GT(full.width(), 400);
                }
        EXPECT_EQ(pictures, std::string_view(cases[i].name) == "green nowhere" ? 1u : 0u);
    }

    // The save item's image export writes each capture of the script beside the saved file.
    auto& save = static_cast<SaveItem&>(
        *env.frame->document().getRoot().addItem(std::make_unique<SaveItem>(&env.frame->document())));
    save.setWriterClass(L"OstrelXmlWriter");
    save.setFileName(env.folder.file("run.xml").wstring());
    save.setExportImages(true);
    EXPECT_TRUE(save.execute());
    for (const CaptureItem* capture : { pageCaptures[0], desktopCaptures[0], reviewCaptures[0] }) {
        const std::filesystem::path file
            = env.folder.file("run.xml-images") / toUtf8(format(L"ostrel-%d.png", capture->getId()));
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
    EXPECT_TRUE(env.messages->shown.empty());
}

// JScript checks run the tester's function in the page: in the top document, one named frame or
// every frame, and fail with the first line of the script (and the frame) when it answers false.
TEST(MainFrameCapture, JScriptChecksPassAndFailOnThePageAndItsFrames)
{
    FrameEnvironment env;
    env.frame->resize(1200, 900);
    env.frame->show();
    CaptureScript script;
    struct Case {
        const char* name;
        std::unique_ptr<JScriptCheck> check;
        bool passes;
        std::wstring condition;
    };
    Case cases[] = {
        { "title matches", scriptCheck(L"return document.title == 'Colours';"), true, L"" },
        { "title differs", scriptCheck(L"return document.title == 'Other page';"), false,
            L"JScript returned false [ return document.t... ]" },
        { "not a boolean", scriptCheck(L"return 42;"), false, L"JScript [ return 42; ] returned invalid result[ 42 ]" },
        { "throws", scriptCheck(L"missing();\r\nreturn true;"), false, L"Script returned no result or invalid result" },
        { "the named frame", scriptCheck(L"return pageAnswer;", JScriptCheck::FRAME_SPECIFIC, L"side"), false,
            L"JScript returned false [ return pageAnswer; ]" },
        { "no such frame", scriptCheck(L"return true;", JScriptCheck::FRAME_SPECIFIC, L"nowhere"), false,
            L"Unable to find specified frame 'nowhere'" },
        { "every frame", scriptCheck(L"return pageAnswer;", JScriptCheck::FRAME_ALL), false,
            L"JScript returned false [ return pageAnswer; ] in frame 'side'" },
        { "every frame, all true", scriptCheck(L"return typeof pageAnswer == 'boolean';", JScriptCheck::FRAME_ALL),
            true, L"" },
    };
    std::vector<long> assertions;
    for (Case& c : cases)
        assertions.push_back(script.assertThat(std::move(c.check)));
    script.open(*env.frame, env.folder.file("scripts.ox"));

    playAll(*env.frame);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(verdict(*env.frame, assertions[i]), std::pair(cases[i].passes, cases[i].condition));
    }
}

// A content check set to search message boxes finds what the boxes the view's page raised said
// (the alert page says "Hello from the page" and asks "Proceed?" as it loads).
TEST(MainFrameCapture, ContentChecksSearchTheMessageBoxesOfTheViewsPage)
{
    FrameEnvironment env;
    env.frame->resize(1200, 900);
    env.frame->show();
    CaptureScript script;
    auto& boxes = script.add(std::make_unique<Request>(&script.document()));
    const std::string url = HttpFixtureServer::staticFiles().url("/browser/alert.html");
    boxes.setProtocol(L"http");
    boxes.setHost(fromUtf8(url.substr(7, url.find('/', 7) - 7)));
    boxes.setPath(L"/browser/alert.html");
    boxes.setTargetWindow(L":0");
    boxes.setQuiescenceTimeMs(200);
    const auto boxCheck = [](const std::wstring& pattern) {
        auto check = std::make_unique<ContentCheckItem>();
        check->setPattern(pattern);
        check->setType(ContentCheckItem::TYPE_CONTAINS);
        check->setCheckMessageBoxes(true);
        return check;
    };
    // Checks of the page the request loaded, below it.
    const auto assertThat = [&](std::unique_ptr<ContentCheckItem> check) {
        auto& assertion = static_cast<Assertion&>(*boxes.addItem(std::make_unique<Assertion>(&script.document())));
        assertion.setViolationAction(Assertion::MARK_AS_FAILED);
        assertion.addItem(std::move(check));
        return assertion.getId();
    };
    const long said = assertThat(boxCheck(L"Hello from"));
    const long asked = assertThat(boxCheck(L"Proceed?"));
    const long notSaid = assertThat(boxCheck(L"Goodbye"));
    script.open(*env.frame, env.folder.file("boxes.ox"));

    playAll(*env.frame);
    EXPECT_TRUE(verdict(*env.frame, said).first) << toUtf8(verdict(*env.frame, said).second);
    EXPECT_TRUE(verdict(*env.frame, asked).first) << toUtf8(verdict(*env.frame, asked).second);
    EXPECT_FALSE(verdict(*env.frame, notSaid).first);
}

// A message-box check sees the boxes of the page it checks: after a page that raised none, the
// boxes of the page before are gone, and a second play starts with none of the first play's.
TEST(MainFrameCapture, MessageBoxChecksSeeOnlyTheBoxesOfThePageTheyCheck)
{
    FrameEnvironment env;
    env.frame->resize(1200, 900);
    env.frame->show();
    CaptureScript script; // its first request loads the colours page, which raises no box
    const std::string site = HttpFixtureServer::staticFiles().url("/");
    struct Check {
        std::wstring pattern;
        std::int16_t type;
        bool passes;
        long assertion = 0;
    };
    struct Page {
        const char* name;
        std::wstring path; // empty: the script's first request
        std::vector<Check> checks;
    };
    constexpr std::int16_t CONTAINS = ContentCheckItem::TYPE_CONTAINS;
    constexpr std::int16_t NOT_CONTAINS = ContentCheckItem::TYPE_NOT_CONTAINS;
    // The alert page says "Hello from the page" and asks "Proceed?" as it loads.
    std::vector<Page> pages {
        { "colours", L"", { { L"Hello from", NOT_CONTAINS, true } } },
        { "alert", L"/browser/alert.html", { { L"Hello from", CONTAINS, true }, { L"Proceed?", CONTAINS, true } } },
        { "colours after the alert", L"/capture/colours.html",
            { { L"Hello from", NOT_CONTAINS, true }, { L"Proceed?", CONTAINS, false } } },
    };
    for (Page& page : pages) {
        if (!page.path.empty()) {
            auto& request = script.add(std::make_unique<Request>(&script.document()));
            request.setProtocol(L"http");
            request.setHost(fromUtf8(site.substr(7, site.find('/', 7) - 7)));
            request.setPath(page.path);
            request.setTargetWindow(L":0");
            request.setQuiescenceTimeMs(200);
        }
        for (Check& c : page.checks) {
            auto check = std::make_unique<ContentCheckItem>();
            check->setPattern(c.pattern);
            check->setType(c.type);
            check->setCheckMessageBoxes(true);
            c.assertion = script.assertThat(std::move(check));
        }
    }
    script.open(*env.frame, env.folder.file("page-boxes.ox"));

    for (const char* play : { "first play", "second play" }) {
        SCOPED_TRACE(play);
        playAll(*env.frame);
        for (const Page& page : pages)
            for (const Check& c : page.checks) {
                SCOPED_TRACE(std::string(page.name) + ": " + toUtf8(c.pattern));
                EXPECT_EQ(verdict(*env.frame, c.assertion).first, c.passes)
                    << toUtf8(verdict(*env.frame, c.assertion).second);
            }
    }
}

// A script host item runs its JavaScript with the document ("ostrel", also global) and the view
// ("browser"); its label comes from the script; a script error becomes a warning naming its line.
TEST(MainFrameCapture, ScriptHostItemsRunWithTheHostObjectsAndReportErrorsWithTheirLine)
{
    FrameEnvironment env;
    env.frame->resize(1200, 900);
    env.frame->show();
    CaptureScript script;
    COstrelDoc& writer = script.document();
    writer.defineVariable(L"given", L"alpha");
    auto& host = script.add(std::make_unique<WSHItem>(&writer, L"Checker"));
    host.setScriptText(L"var scriptTreeLabel = 'not run yet';\n"
                       L"function execute() {\n"
                       L"  ostrel.setVariable('seen', getVariable('given') + ' at ' + browser.location());\n"
                       L"  scriptTreeLabel = 'Checked ' + ostrel.getVariable('given');\n"
                       L"  return true;\n"
                       L"}\n");
    auto& broken = script.add(std::make_unique<WSHItem>(&writer, L"Broken"));
    broken.setScriptText(L"function execute() {\n  var x = 1;\n  noSuchFunction(x);\n  return true;\n}\n");
    auto& silent = script.add(std::make_unique<WSHItem>(&writer, L"Silent"));
    silent.setScriptText(L"var nothing = 0;\n");
    const long hostId = host.getId();
    const long brokenId = broken.getId();
    const long silentId = silent.getId();
    script.open(*env.frame, env.folder.file("hosted.ox"));

    playAll(*env.frame);
    COstrelDoc& document = env.frame->document();
    auto* played = itemOf<WSHItem>(*env.frame, hostId);
    ASSERT_NE(played, nullptr);
    const std::vector<std::wstring> hostWarnings = playWarnings(*played);
    EXPECT_TRUE(hostWarnings.empty()) << toUtf8(hostWarnings.empty() ? std::wstring() : hostWarnings.front());
    const std::shared_ptr<Variable> seen = document.getVariable(L"seen");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(toUtf8(seen->getValue()), "alpha at " + HttpFixtureServer::staticFiles().url("/capture/colours.html"));
    EXPECT_EQ(played->getLabel(), L"Checked alpha");
    const std::vector<std::wstring> errors = playWarnings(*itemOf<WSHItem>(*env.frame, brokenId));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(L"Tool Broken (id="), std::wstring::npos) << toUtf8(errors[0]);
    EXPECT_NE(errors[0].find(L"noSuchFunction"), std::wstring::npos) << toUtf8(errors[0]);
    EXPECT_NE(errors[0].find(L"(line 3)"), std::wstring::npos) << toUtf8(errors[0]);
    EXPECT_EQ(playWarnings(*itemOf<WSHItem>(*env.frame, silentId)),
        std::vector<std::wstring> {
            L"Failed to retrieve result from script host Silent for continuation.  Continuing." });
}

// Capture Screenshot at 100, 50 and 25 percent puts the view's page on the clipboard at that scale
// and says so; the script is not changed.
TEST(MainFrameCapture, CaptureScreenshotCommandsPutThePageOnTheClipboardAtTheirScale)
{
    FrameEnvironment env;
    env.frame->resize(1200, 900);
    env.frame->show();
    CaptureScript script;
    script.open(*env.frame, env.folder.file("page.ox"));
    playAll(*env.frame);
    const std::size_t items = env.frame->document().getRoot().getSubItems().front()->getSubItems().size();
    const struct {
        int command;
        int percent;
    } commandsAtScale[] = { { FrameScreenShots::COMMAND_100, 100 }, { FrameScreenShots::COMMAND_50, 50 },
        { FrameScreenShots::COMMAND_25, 25 } };
    QSize full;
    for (const auto& c : commandsAtScale) {
        SCOPED_TRACE(c.percent);
        QGuiApplication::clipboard()->clear();
        env.messages->shown.clear();
        env.frame->runCommand(c.command);
        EXPECT_EQ(env.messages->shown,
            std::vector<std::wstring> { L"Browser screen shot successfully captured to clipboard!" });
        const QImage image = QGuiApplication::clipboard()->image();
        if (c.percent == 100)
            full = image.size();
        EXPECT_GT(full.width(), 400);
        EXPECT_EQ(image.width(), full.width() * c.percent / 100);
        EXPECT_EQ(image.height(), full.height() * c.percent / 100);
    }
    EXPECT_EQ(env.frame->document().getRoot().getSubItems().front()->getSubItems().size(), items);
}
