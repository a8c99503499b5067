// The desktop items as the tester reaches them in the real main window: screen shots of an item's
// response time graph, the colour check's "Capture" into the view, the manual review item's sheet
// opening on its notes, the recording of a popup window that closes, the page's message boxes
// answered by the tester, and the HTML reports showing the captured images.
#include "ui/items/BitmapCheckItemPropertiesDlg.h"
#include "ui/items/DocumentationDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/MainFrame.h"
#include "ui/toolkit/CBasePropertyPage.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include "app/items/capture/BitmapCheckItem.h"
#include "app/items/capture/CaptureItem.h"
#include "app/items/capture/ScreenShot.h"
#include "app/items/save/SaveItem.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/ScriptTreeEditor.h"
#include "base/Text.h"
#include "core/browser/MessageBoxItem.h"
#include "app/items/http/Request.h"
#include "core/browser/WindowControlItem.h"
#include "core/engine/Step.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// The main window, shown, with a step to put items into.
class Window {
public:
    Window()
    {
        env.frame->resize(1200, 900);
        env.frame->show();
        static_cast<void>(QTest::qWaitForWindowExposed(env.frame.get()));
    }
    COstrelDoc& doc() { return env.frame->document(); }
    Step& step()
    {
        for (const auto& child : doc().getRoot().getSubItems())
            if (auto* found = dynamic_cast<Step*>(child.get()))
                return *found;
        auto* made = static_cast<Step*>(doc().getRoot().addItem(std::make_unique<Step>(&doc(), L"Step 1")));
        showInTree();
        return *made;
    }
    template <typename Item> Item& add(std::unique_ptr<Item> item, ScriptItem* parent = nullptr)
    {
        auto& added = static_cast<Item&>(*(parent ? parent : &step())->addItem(std::move(item)));
        showInTree();
        return added;
    }
    void showInTree()
    {
        env.frame->scriptTree().editor().rebuild();
        env.frame->scriptTree().refreshNow();
        QCoreApplication::processEvents();
    }
    std::wstring label(const ScriptItem& item)
    {
        ItemHandler* handler = doc().getHandlerFactory()->getHandler(item.getId());
        return handler ? handler->getLabel() : L"<no handler>";
    }
    // A double-click on the item's node; `inside` works the sheet once it shows. False when no
    // sheet opened.
    bool openProperties(ScriptItem& item, const std::function<void(CResizablePropertySheet&)>& inside)
    {
        CScriptTreeView& tree = env.frame->scriptTree();
        const TreeNode node = doc().getHandlerFactory()->revealTreeItem(item.getId());
        if (!node)
            return false;
        const QModelIndex index = tree.treeModel().indexOf(node);
        tree.scrollTo(index);
        QCoreApplication::processEvents();
        bool shown = false;
        auto polling = std::make_shared<bool>(true);
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, polling, weakPoll = std::weak_ptr<std::function<void()>>(poll)] {
            if (!*polling)
                return;
            auto* sheet = qobject_cast<CResizablePropertySheet*>(QApplication::activeModalWidget());
            if (!sheet) {
                if (auto next = weakPoll.lock())
                    QTimer::singleShot(10, *next);
                return;
            }
            shown = true;
            inside(*sheet);
            if (sheet->isVisible())
                sheet->reject();
        };
        QTimer::singleShot(0, *poll);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(index).center());
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return !QApplication::activeModalWidget(); }, 20s)) << "the sheet stayed open";
        *polling = false;
        QCoreApplication::processEvents();
        return shown;
    }
    void playAll()
    {
        env.frame->runCommand(commands::PLAY_ALL);
        ASSERT_TRUE(waitUntil([&] { return !doc().getEngine().isPlaying(); }, PLAY_DEADLINE)) << "play did not end";
    }
    // The view shows the colours page (a red square at 0..99, a blue one at 100..199).
    void showColours()
    {
        browseTo(*env.frame, HttpFixtureServer::staticFiles().url("/capture/colours.html"));
        ASSERT_TRUE(waitUntil(
            [&] { return env.frame->browserView().evaluateText({}, L"document.title").value_or(L"") == L"Colours"; },
            PAGE_DEADLINE));
        doc().getEngine().getCurrentState().stop();
    }

    FrameEnvironment env;
};

void pressSheetOk(QWidget& sheet)
{
    auto* buttons = sheet.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

template <typename Widget> Widget* control(QWidget& page, int id) { return page.findChild<Widget*>(idcName(id)); }

int darkPixels(const screen::Picture& picture)
{
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (const auto rgb = picture.pixel(x, y); rgb && rgb->red + rgb->green + rgb->blue < 300)
                ++dark;
    return dark;
}

std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

OSTREL_TEST_LABEL(DesktopItemPages, browser);

// A screen shot of the response time graph pictures the item its source names (an id, with
// whatever follows the digits ignored, or ":parent") at 800 x 600 times its scale, the factor
// single precision; a source that names no item, or no grandparent, warns and takes nothing.
TEST(DesktopItemPages, ResponseGraphShotsPictureTheNamedItemsGraphAtTheirScale)
{
    Window window;
    COstrelDoc& doc = window.doc();
    Step& step = window.step();
    auto& request = window.add(std::make_unique<Request>(&doc));
    const std::string url = HttpFixtureServer::staticFiles().url("/capture/colours.html");
    request.setProtocol(L"http");
    request.setHost(fromUtf8(url.substr(7, url.find('/', 7) - 7)));
    request.setPath(L"/capture/colours.html");
    const std::wstring requestId = std::to_wstring(request.getId());
    struct Case {
        const char* name;
        std::wstring source;
        int percent;
        int width;
        int height;
        std::wstring warning;
        ScriptItem* parent = nullptr;
    };
    std::vector<Case> cases = {
        { "by id, half size", requestId, 50, 400, 300, L"" },
        { "the parent at 29 %", L":parent", 29, 232, 174, L"" },
        { "digits then text", requestId + L"abc", 100, 800, 600, L"" },
        { "at 1 %", requestId, 1, 8, 6, L"" },
        { "not a number", L"abc", 100, 0, 0, L"Unable to parse text abc to valid script item id" },
        { "no such item", L"99999", 100, 0, 0, L"Unable to locate target for response graph capture:  item 99999" },
        { "no grandparent", L":grandparent", 100, 0, 0, L"Unable to resolve grandparent as source", &doc.getRoot() },
    };
    std::vector<ScreenShot*> shots;
    for (const Case& c : cases) {
        auto& shot = window.add(std::make_unique<ScreenShot>(&doc), c.parent ? c.parent : &step);
        shot.setSource(std::wstring(ScreenShot::SOURCE_GRAPH));
        shot.setSourceItemId(c.source);
        shot.setScalingPercent(c.percent);
        shot.setLabel(L"graph");
        shots.push_back(&shot);
    }
    window.showInTree();
    EXPECT_EQ(window.label(*shots[0]), L"Response Graph (Item " + requestId + L") - graph");
    window.playAll();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::vector<std::wstring> warnings = playWarnings(*shots[i]);
        const auto captures = itemsOf<const CaptureItem>(*shots[i]);
        if (!cases[i].warning.empty()) {
            EXPECT_EQ(warnings, std::vector<std::wstring> { cases[i].warning });
            EXPECT_TRUE(captures.empty());
            continue;
        }
        EXPECT_TRUE(warnings.empty()) << toUtf8(warnings.empty() ? L"" : warnings.front());
        ASSERT_EQ(captures.size(), 1u);
        EXPECT_EQ(captures[0]->getName(), L"");
        EXPECT_EQ(captures[0]->getTimeStamp(), 0);
        const screen::Picture picture = captures[0]->loadImage();
        EXPECT_EQ(picture.width(), cases[i].width);
        EXPECT_EQ(picture.height(), cases[i].height);
        if (cases[i].width >= 400) {
            EXPECT_GT(darkPixels(picture), 100) << "the chart's axes and texts are drawn";
        }
    }
}

// The page: "Response Time Graph" enables the item id and disables scrolling; OK refuses an empty
// id and then stores what was typed; the node's caption follows.
TEST(DesktopItemPages, ScreenShotPageTakesTheGraphSourceAndRefusesItWithoutAnId)
{
    Window window;
    auto& shot = window.add(std::make_unique<ScreenShot>(&window.doc()));
    ASSERT_TRUE(window.openProperties(shot, [&](CResizablePropertySheet& sheet) {
        QWidget& page = *sheet.getPage(0);
        auto* source = control<QComboBox>(page, 1433);
        auto* id = control<QLineEdit>(page, 1434);
        auto* scroll = control<QWidget>(page, 1456);
        ASSERT_TRUE(source && id && scroll);
        EXPECT_FALSE(id->isEnabled());
        EXPECT_TRUE(scroll->isEnabled());
        source->setCurrentIndex(source->findText(QStringLiteral("Response Time Graph")));
        emit source->activated(source->currentIndex());
        EXPECT_TRUE(id->isEnabled());
        EXPECT_FALSE(scroll->isEnabled());
        window.env.messages->shown.clear();
        pressSheetOk(sheet);
        QCoreApplication::processEvents();
        EXPECT_TRUE(sheet.isVisible()) << "an empty id is refused";
        EXPECT_EQ(window.env.messages->shown,
            std::vector<std::wstring> {
                L"Please enter a Source Item Id for the item for which you would like the Response Graph captured." });
        id->setText(QStringLiteral(":parent"));
        emit id->textEdited(id->text());
        pressSheetOk(sheet);
    }));
    EXPECT_EQ(shot.getSource(), ScreenShot::SOURCE_GRAPH);
    EXPECT_EQ(shot.getSourceItemId(), L":parent");
    EXPECT_EQ(window.label(shot), L"Response Graph (Item :parent)");
}

// "Capture" on the colour check's page: the tester's click into the view gives the point in the
// view and the page's colour there; a click into a window that is not the program's says no
// browser is there and changes nothing; after a sampling a click does not sample again. OK keeps
// what was taken.
TEST(DesktopItemPages, ColourCheckCaptureTakesThePointAndColourTheTesterClicks)
{
    Window window;
    window.showColours();
    auto& check = window.add(std::make_unique<BitmapCheckItem>());
    QWidget& view = window.env.frame->browserView();
    QWidget elsewhere; // another program's window, beside the main window
    elsewhere.setGeometry(window.env.frame->geometry().right() + 20, 0, 100, 100);
    elsewhere.show();
    const auto clickAt = [](QWidget& target, QPoint point) {
        // The tester's mouse goes there first: the sheet follows the pointer, as the window under
        // the sheet may not hear the click at all.
        QCursor::setPos(target.mapToGlobal(point));
        QWidget* under = target.childAt(point);
        QWidget* receiver = under ? under : &target;
        QTest::mousePress(receiver, Qt::LeftButton, {}, receiver->mapFrom(&target, point));
        QTest::mouseRelease(receiver, Qt::LeftButton, {}, receiver->mapFrom(&target, point));
    };
    ASSERT_TRUE(window.openProperties(check, [&](CResizablePropertySheet& sheet) {
        auto* page = qobject_cast<BitmapCheckItemPropertiesDlg*>(sheet.getPage(0));
        ASSERT_NE(page, nullptr);
        const auto value = [&](int id) { return control<QSpinBox>(*page, id)->value(); };
        struct Case {
            const char* name;
            QWidget* target;
            QPoint point;
            std::array<int, 5> expected; // x, y, r, g, b
            bool noBrowser;
        };
        const Case cases[] = {
            { "the red square", &view, QPoint(30, 40), { 30, 40, 255, 0, 0 }, false },
            { "the blue square", &view, QPoint(150, 20), { 150, 20, 0, 0, 255 }, false },
            { "a window of its own is no browser", &elsewhere, QPoint(5, 5), { 150, 20, 0, 0, 255 }, true },
            { "white", &view, QPoint(400, 50), { 400, 50, 255, 255, 255 }, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            window.env.messages->shown.clear();
            page->captureButton()->click();
            EXPECT_TRUE(page->isCapturing());
            clickAt(*c.target, c.point);
            EXPECT_FALSE(page->isCapturing());
            EXPECT_EQ(
                (std::array<int, 5> { value(1335), value(1336), value(1121), value(1127), value(1131) }), c.expected);
            EXPECT_EQ(window.env.messages->shown,
                c.noBrowser ? std::vector<std::wstring> { std::wstring(BitmapCheckItemPropertiesDlg::NO_BROWSER) }
                            : std::vector<std::wstring> {});
            EXPECT_EQ(
                page->swatch()->palette().color(QPalette::Window), QColor(c.expected[2], c.expected[3], c.expected[4]));
        }
        // Sampling is over: a click into the page takes nothing.
        clickAt(view, QPoint(30, 40));
        EXPECT_EQ(value(1335), 400);
        pressSheetOk(sheet);
    }));
    EXPECT_EQ((std::array<int, 5> { check.getX(), check.getY(), check.getR(), check.getG(), check.getB() }),
        (std::array<int, 5> { 400, 50, 255, 255, 255 }));
}

// A manual review item's sheet opens on its documentation page with the focus in the review
// notes; a screen shot's opens on its own page, whose "Edit Review Notes" turns to the notes.
TEST(DesktopItemPages, ManualReviewSheetOpensOnTheReviewNotes)
{
    Window window;
    auto& review = window.add(std::make_unique<ManualReviewItem>(&window.doc()));
    auto& shot = window.add(std::make_unique<ScreenShot>(&window.doc()));
    const struct {
        const char* name;
        ScriptItem* item;
        bool onNotes;
    } cases[] = { { "manual review", &review, true }, { "screen shot", &shot, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window.openProperties(*c.item, [&](CResizablePropertySheet& sheet) {
            ASSERT_TRUE(waitUntil([&] { return sheet.getActivePage() != nullptr; }, 5s));
            auto* documentation = qobject_cast<DocumentationDlg*>(sheet.getActivePage());
            EXPECT_EQ(documentation != nullptr, c.onNotes);
            if (!c.onNotes) {
                auto* link = control<QLabel>(*sheet.getActivePage(), 1469);
                ASSERT_NE(link, nullptr);
                emit link->linkActivated(QStringLiteral("#notes"));
                documentation = qobject_cast<DocumentationDlg*>(sheet.getActivePage());
                ASSERT_NE(documentation, nullptr) << "the link turns to the documentation page";
                auto* notes = control<QTextEdit>(*documentation, DocumentationDlg::NOTES_ID);
                ASSERT_NE(notes, nullptr);
                EXPECT_TRUE(waitUntil([&] { return notes->hasFocus(); }, 5s)) << "the focus is in the notes";
            } else {
                auto* notes = control<QTextEdit>(*documentation, DocumentationDlg::NOTES_ID);
                ASSERT_NE(notes, nullptr);
                EXPECT_TRUE(waitUntil([&] { return notes->hasFocus(); }, 5s)) << "the focus is in the notes";
                EXPECT_NE(notes->toPlainText().indexOf(QStringLiteral("Please Review this Result")), -1);
            }
        }));
    }
}

// While recording, a popup window that closes adds a window control item closing it (by its
// name) to the recording step, and a page's alert is shown to the tester, who answers it, and is
// recorded; while browsing, a prompt is answered with what the tester types.
TEST(DesktopItemPages, RecordingNotesClosedPopupsAndTheTesterAnswersThePagesBoxes)
{
    TempDir site;
    std::ofstream(site.file("opener.html"))
        << "<html><head><title>Opener</title></head><body>"
           "<button id='open' onclick=\"window.open('child.html', 'helper', 'width=300,height=200')\">open</button>"
           "<button id='hello' onclick=\"alert('Hello tester')\">hello</button>"
           "<button id='ask' onclick=\"document.title = 'name:' + prompt('Your name?', 'Zoe')\">ask</button>"
           "</body></html>";
    std::ofstream(site.file("child.html")) << "<html><head><title>Child</title></head><body>child</body></html>";
    const HttpFixtureServer server(HttpFixtureServer::Kind::StaticFiles, site.path());
    Window window;
    CMainFrame& frame = *window.env.frame;
    CBrowserView& view = frame.browserView();
    frame.runCommand(commands::FILE_NEW);
    Step* step = window.doc().play().getCurrentStep();
    ASSERT_NE(step, nullptr);
    if (!window.doc().getEngine().isRecording())
        frame.runCommand(commands::RECORD);
    ASSERT_TRUE(window.doc().getEngine().isRecording());
    browseTo(frame, server.url("/opener.html"));
    ASSERT_TRUE(
        waitUntil([&] { return view.evaluateText({}, L"document.title").value_or(L"") == L"Opener"; }, PAGE_DEADLINE));
    const auto click = [&](const wchar_t* id) {
        const auto button = view.evaluateElement({}, format(L"document.getElementById('%s')", std::wstring(id)));
        ASSERT_TRUE(button.has_value());
        view.clickElement(*button);
    };

    window.env.messages->shown.clear();
    click(L"hello");
    ASSERT_TRUE(waitUntil([&] { return !window.env.messages->shown.empty(); }, PAGE_DEADLINE));
    EXPECT_EQ(window.env.messages->shown, std::vector<std::wstring> { L"Hello tester" });

    click(L"open");
    ASSERT_TRUE(
        waitUntil([&] { return view.getPopups().size() == 1 && view.getPopups()[0]->isAttached(); }, PAGE_DEADLINE));
    CBrowserView& popup = *view.getPopups()[0];
    ASSERT_TRUE(
        waitUntil([&] { return popup.evaluateText({}, L"document.title").value_or(L"") == L"Child"; }, PAGE_DEADLINE));
    static_cast<void>(popup.evaluateText({}, L"window.close(), 'closing'"));
    ASSERT_TRUE(waitUntil([&] { return view.getPopups().empty(); }, PAGE_DEADLINE));
    frame.runCommand(commands::RECORD);
    ASSERT_TRUE(waitUntil([&] { return !window.doc().getEngine().isRecording(); }, PAGE_DEADLINE));

    std::vector<const WindowControlItem*> closes;
    std::vector<std::wstring> boxes;
    for (const auto& child : window.doc().play().getCurrentStep()->getSubItems()) {
        if (const auto* control = dynamic_cast<const WindowControlItem*>(child.get()))
            closes.push_back(control);
        if (const auto* box = dynamic_cast<const MessageBoxItem*>(child.get()))
            boxes.push_back(box->getMessage());
    }
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]->getTargetWindow(), L"helper");
    EXPECT_EQ(closes[0]->getTargetType(), 0);
    EXPECT_EQ(window.label(*closes[0]), L"Close Browser helper");
    EXPECT_EQ(boxes, std::vector<std::wstring> { L"Hello tester" });

    // Not recording: the tester types the prompt's answer.
    whenModalShown([](QWidget& modal) {
        auto* input = qobject_cast<QInputDialog*>(&modal);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->labelText(), QStringLiteral("Your name?"));
        EXPECT_EQ(input->textValue(), QStringLiteral("Zoe"));
        input->setTextValue(QStringLiteral("Ann"));
        input->accept();
    });
    click(L"ask");
    EXPECT_TRUE(waitUntil(
        [&] { return view.evaluateText({}, L"document.title").value_or(L"") == L"name:Ann"; }, PAGE_DEADLINE));
}

// A save item writing an HTML report with its images exported shows each capture inline from the
// image folder beside the report; without the export the report names no image.
TEST(ReportCaptures, HtmlReportsShowTheExportedCapturesInline)
{
    FrameEnvironment env;
    COstrelDoc& doc = env.frame->document();
    auto& review = static_cast<ManualReviewItem&>(*doc.getRoot().addItem(std::make_unique<ManualReviewItem>(&doc)));
    auto& capture = static_cast<CaptureItem&>(
        *review.addItem(std::make_unique<CaptureItem>(&doc, screen::Picture::blank(40, 30))));
    capture.getSummary().review();
    const std::string image = "ostrel-" + std::to_string(capture.getId()) + ".png";
    const struct {
        const char* writer;
        bool exportImages;
        std::string file;
    } cases[] = {
        { "ReportWriter", true, "detail report.html" },
        { "ReviewReportWriter", true, "review.html" },
        { "ReportWriter", false, "plain.html" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SaveItem save(&doc);
        save.setWriterClass(fromUtf8(c.writer));
        save.setFileName(env.folder.file(c.file).wstring());
        save.setExportImages(c.exportImages);
        static_cast<void>(save.execute());
        const std::string html = readAll(env.folder.file(c.file));
        ASSERT_FALSE(html.empty());
        if (!c.exportImages) {
            EXPECT_EQ(html.find("<img"), std::string::npos);
            continue;
        }
        std::string folder = c.file + "-images";
        if (const std::size_t blank = folder.find(' '); blank != std::string::npos)
            folder.replace(blank, 1, "%20");
        const std::string source = "src=\"./" + folder + "/" + image + "\"";
        EXPECT_NE(html.find(source), std::string::npos) << html;
        EXPECT_TRUE(std::filesystem::exists(env.folder.file(c.file + "-images") / image));
    }
}
