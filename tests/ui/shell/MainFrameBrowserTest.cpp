// The main window with its embedded browser view, against the loopback fixture pages.
#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/browser/CDocHostSite.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/MainFrame.h"
#include "ui/toolkit/CUrlCombo.h"
#include "ui/toolkit/SmallControls.h"

#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "base/Text.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserList.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/Summary.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/RecordSite.h"

#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QLineEdit>
#include <QPrinter>
#include <QStatusBar>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

std::size_t scriptErrors(const BrowseContext& context)
{
    return static_cast<std::size_t>(
        std::count_if(context.getErrors().begin(), context.getErrors().end(), [](const auto& entry) {
            const auto* error = dynamic_cast<const ResponseError*>(entry.get());
            return error && error->getCategory() == L"Scripting Error";
        }));
}

// Loads the page in the view and waits until its browse has completed.
::testing::AssertionResult loadInView(CBrowserView& view, const std::string& url)
{
    int completions = 0;
    const boost::signals2::scoped_connection counting
        = view.browseCompleteSignal.connect([&](const std::shared_ptr<BrowseContext>&) { ++completions; });
    view.resetState();
    view.navigate({ fromUtf8(url), {}, {}, {} });
    if (!waitUntil([&] { return completions > 0; }, PAGE_DEADLINE))
        return ::testing::AssertionFailure() << "the page did not complete: " << url;
    return ::testing::AssertionSuccess();
}

} // namespace

OSTREL_TEST_LABEL(MainFrameBrowser, browser);

TEST(MainFrameBrowser, TheViewIsTheBrowserPaneOfTheDocumentWithItsHostSite)
{
    FrameEnvironment env;
    CBrowserView& view = env.frame->browserView();
    EXPECT_EQ(env.frame->findChild<CBrowserView*>(QStringLiteral("BrowserPane")), &view);
    EXPECT_EQ(view.getDocument(), &env.frame->document());
    BrowserList& browsers = *env.frame->document().getBrowserList();
    EXPECT_NE(std::find(browsers.begin(), browsers.end(), static_cast<Browser*>(&view)), browsers.end());
    EXPECT_NE(view.hostSite(), nullptr);

    // Closing the window takes the view out of the list while the document still lives.
    env.frame.reset();
}

// The site makes the browse's entry; the view must not add its own as well. Not recording: the
// recorder would end the browse when its page completes and start the next.
TEST(MainFrameBrowser, APagesScriptErrorReachesTheCurrentBrowseOnce)
{
    FrameEnvironment env;
    ASSERT_TRUE(env.preferences->setInt(prefs::ENABLE_RECORDING_ON_STARTUP, 0));
    env.frame->newDocument();
    ASSERT_FALSE(env.frame->document().getEngine().isRecording());
    env.frame->show();
    CBrowserView& view = env.frame->browserView();
    ASSERT_TRUE(loadInView(view, fixturePage("script-error.html")));
    const std::shared_ptr<BrowseContext> context = view.getBrowseContext();
    ASSERT_TRUE(waitUntil([&] { return scriptErrors(*context) > 0; }, PAGE_DEADLINE)) << "no script error";
    EXPECT_EQ(scriptErrors(*context), 1U);
    EXPECT_TRUE(env.frame->statusBar()->currentMessage().startsWith(QStringLiteral("JavaScript Error: ")))
        << env.frame->statusBar()->currentMessage().toStdString();
    // The box is shown after the page's event, once.
    ASSERT_TRUE(waitUntil([&] { return !env.messages->shown.empty(); }, 5s));
    EXPECT_EQ(env.messages->shown.size(), 1U);
    EXPECT_NE(env.messages->shown.front().find(L"noSuchFunction"), std::wstring::npos);
}

// Go loads the address in the view (completed with its scheme) and remembers it; the view's own
// navigations show in the bar, and Back returns to the page before.
TEST(MainFrameBrowser, AnAddressTypedInTheBarLoadsInTheViewAndTheViewsAddressShowsInTheBar)
{
    FrameEnvironment env;
    env.frame->show();
    CBrowserView& view = env.frame->browserView();
    BrowserBarDlg& bar = env.frame->browserBar();
    QWebEngineView& web = *view.webView();
    int loads = 0;
    QObject::connect(web.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loads += ok ? 1 : 0; });
    const auto loaded = [&](const std::string& url) {
        return waitUntil([&] { return loads > 0 && web.url().toString().toStdString() == url; }, PAGE_DEADLINE);
    };

    const std::string first = fixturePage("welcome.html");
    const std::string typed = first.substr(std::string("http://").size());
    QLineEdit& edit = *bar.getCombo().lineEdit();
    edit.clear();
    QTest::keyClicks(&edit, QString::fromStdString(typed));
    QTest::keyClick(&edit, Qt::Key_Return);
    ASSERT_TRUE(loaded(first)) << web.url().toString().toStdString();
    EXPECT_EQ(env.settings->getString(settings::SECTION_SETTINGS, L"GoBarValue"), fromUtf8(first));
    EXPECT_EQ(bar.getCombo().currentText().toStdString(), first);

    // A navigation of the view's own (as play makes) shows in the bar.
    web.setFocus();
    const std::string second = fixturePage("elements.html");
    loads = 0;
    view.navigate({ fromUtf8(second), {}, {}, {} });
    ASSERT_TRUE(loaded(second));
    ASSERT_TRUE(waitUntil([&] { return bar.getCombo().currentText().toStdString() == second; }, 5s))
        << bar.getCombo().currentText().toStdString();

    loads = 0;
    bar.getBackButton().click();
    ASSERT_TRUE(loaded(first));
    ASSERT_TRUE(waitUntil([&] { return bar.getCombo().currentText().toStdString() == first; }, 5s));
    loads = 0;
    bar.getForwardButton().click();
    ASSERT_TRUE(loaded(second));
}

TEST(MainFrameBrowser, KeysTheViewTakesRunTheWindowsCommands)
{
    struct Case {
        ViewKeyCommand key;
        std::optional<int> command;
    };
    const Case cases[] = {
        { ViewKeyCommand::ReplayStep, commands::REPLAY_CURRENT },
        { ViewKeyCommand::StartPlaying, commands::PLAY },
        { ViewKeyCommand::ReplayItem, commands::REPLAY_REQUEST },
        { ViewKeyCommand::Rewind, commands::REWIND },
        { ViewKeyCommand::PlayNextItem, commands::PLAY_SINGLE_REQUEST },
        { ViewKeyCommand::CaptureForm, 32868 },
        { ViewKeyCommand::CaptureMouseClick, 32896 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        EXPECT_EQ(CMainFrame::commandOfViewKey(c.key), c.command);
    }

    // The view's key for play plays the script.
    FrameEnvironment env;
    const std::wstring host = L"127.0.0.1:" + std::to_wstring(HttpFixtureServer::httpbin().port());
    const auto script = writeRequestScript(env.folder.file("keys.ox"), host, L"/get", 3);
    ASSERT_TRUE(env.frame->openDocument(script.wstring()));
    Q_EMIT env.frame->browserView().keyCommandPressed(ViewKeyCommand::StartPlaying);
    COstrelDoc& document = env.frame->document();
    ASSERT_TRUE(waitUntil([&] { return document.getRoot().getSummary().getPlayed() == 3; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 10s));
}

// File > Print prints the view's page on the printer the user set up: here a PDF file. A print
// the user cancels makes nothing.
TEST(MainFrameBrowser, PrintWritesTheViewsPageToThePrinterSetUp)
{
    FrameEnvironment env;
    env.frame->show();
    CBrowserView& view = env.frame->browserView();
    ASSERT_TRUE(loadInView(view, fixturePage("welcome.html")));

    const std::filesystem::path pdf = env.folder.file("page.pdf");
    bool accept = false;
    int setups = 0;
    env.frame->setPrintSetup([&](QPrinter& printer) {
        ++setups;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        return accept;
    });
    std::vector<bool> finished;
    QObject::connect(view.webView(), &QWebEngineView::printFinished, [&](bool ok) { finished.push_back(ok); });

    env.frame->runCommand(commands::FILE_PRINT);
    EXPECT_EQ(setups, 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));

    accept = true;
    env.frame->runCommand(commands::FILE_PRINT);
    EXPECT_EQ(setups, 2);
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }, PAGE_DEADLINE)) << "the print did not finish";
    EXPECT_EQ(finished, std::vector<bool> { true });
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string content = readFileBytes(pdf);
    EXPECT_EQ(content.substr(0, 5), "%PDF-");
    EXPECT_NE(content.find("%%EOF"), std::string::npos);
    EXPECT_TRUE(env.frame->action(commands::FILE_PRINT)->isEnabled());
}

// A new script records what the tester browses in the main window's view: an address typed in
// the bar becomes a request of the recording step, with its response, and a form sent from the
// page the next one, with its fields as parameters.
TEST(MainFrameBrowser, BrowsingInTheViewWhileRecordingFillsTheScript)
{
    RecordSite site;
    FrameEnvironment env;
    env.frame->show();
    COstrelDoc& document = env.frame->document();
    ASSERT_TRUE(document.getEngine().isRecording());
    CBrowserView& view = env.frame->browserView();
    const auto requests = [&] {
        std::vector<Request*> found;
        if (Step* step = document.record().getRecordingStep())
            for (const auto& child : step->getSubItems())
                if (auto* request = dynamic_cast<Request*>(child.get()))
                    found.push_back(request);
        return found;
    };

    QLineEdit& edit = *env.frame->browserBar().getCombo().lineEdit();
    edit.clear();
    QTest::keyClicks(&edit, QString::fromStdWString(site.url("/login")));
    QTest::keyClick(&edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return requests().size() == 1; }, PAGE_DEADLINE)) << "the typed address";
    EXPECT_EQ(requests()[0]->getPath(Request::Substitute::No), L"/login");

    // The form is sent from the page, as the tester's click would.
    static_cast<void>(view.evaluate({},
        L"(() => { const f = document.forms[0]; f.elements.user.value = 'alice'; "
        L"f.elements.password.value = 'secret'; f.requestSubmit(); return true; })()"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto found = requests();
            return found.size() >= 2 && found[1]->getMethodName() == L"POST";
        },
        PAGE_DEADLINE))
        << requests().size() << " requests";
    std::vector<std::wstring> names;
    for (const auto& child : requests()[1]->getSubItems())
        if (auto* parameter = dynamic_cast<Parameter*>(child.get()))
            names.push_back(parameter->getName());
    EXPECT_EQ(names, (std::vector<std::wstring> { L"token", L"user", L"password" }));
    EXPECT_EQ(site.stats().substr(0, 8), "logins 1");
}
