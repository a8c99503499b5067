// A tester's session recorded in navigation mode (Ctrl+Alt+N) through the real main window, as a
// tester takes it: a click into each field before typing, the login sent by Enter, an image link
// followed, an edit with a text area (and the page's hidden token) sent by its button. The script
// saved must replay in the window, with ostrun's off-screen engine and unattended with ostrel:
// the site counts the edits it saved and keeps what they said. And an unattended run whose
// populator cannot complete ends by its time-out, saying so.
#include "tests/ui/shell/TesterWindow.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/PageItemHandlers.h"
#include "core/browser/ElementReference.h"
#include "core/browser/FormValue.h"
#include "core/browser/NameOrIdReference.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "tests/support/TestLabels.h"

#include <QElapsedTimer>

#include <chrono>

using namespace ostrel;
using namespace ostrel::test;

namespace {

constexpr std::wstring_view EDIT_TEXT = L"Kites fly best in steady wind";

// What the site last saved, {"title", "text"}.
nlohmann::json lastSaved(const SessionSite& site)
{
    http::HttpClient client;
    http::HttpRequest request;
    request.url = toUtf8(site.url("/saved"));
    return nlohmann::json::parse(client.send(request).body, nullptr, false);
}

// The form populators of the step as "<form>: name=value ...", in order.
std::vector<std::wstring> populatorsOf(ScriptItem& step)
{
    std::vector<std::wstring> forms;
    for (FormPopulator* populator : descendantsOf<FormPopulator>(step)) {
        std::wstring text = populator->getFormName() + L":";
        for (FormValue* value : populator->getFormValues())
            text += L" " + value->getName() + L"=" + value->getValue();
        forms.push_back(std::move(text));
    }
    return forms;
}

// The tester's hand: a click into the field, then typing at once (as fast as a password manager
// fills it).
void clickAndType(Tester& tester, const std::wstring& selector, const std::wstring& text)
{
    tester.click(selector);
    QTest::keyClicks(tester.input(), QString::fromStdWString(text));
    EXPECT_TRUE(waitUntil(
        [&] {
            return nlohmann::json::parse(
                       tester.view().evaluate({}, L"document.querySelector('" + selector + L"').value"))
                == toUtf8(text);
        },
        SESSION_PAGE_WAIT))
        << "typing did not arrive in " << toUtf8(selector);
}

} // namespace

OSTREL_TEST_LABEL(TesterNavigationSession, browser);

TEST(TesterNavigationSession, PasswordTextAreaAndImageLinkRecordedReplayInTheWindowWithOstrunAndUnattended)
{
    SessionSite site;
    TempDir scripts;
    const std::filesystem::path file = scripts.path() / "navigation.ox";
    Tester tester;
    ASSERT_NO_FATAL_FAILURE(tester.startRecordingNavigations());

    tester.go(site.url("/login"));
    ASSERT_TRUE(tester.pageIs(L"Login"));
    recordingQuiet(tester);
    clickAndType(tester, L"input[name=user]", L"alice");
    clickAndType(tester, L"input[name=password]", L"s3cret");
    QTest::keyClick(tester.input(), Qt::Key_Return);
    ASSERT_TRUE(tester.pageShows(L"Welcome alice")) << site.stats();
    recordingQuiet(tester);
    tester.click(L"img[alt=\"Edit this page\"]");
    ASSERT_TRUE(tester.pageIs(L"Edit"));
    recordingQuiet(tester);
    clickAndType(tester, L"input[name=title]", L"First");
    clickAndType(tester, L"textarea[name=text]", std::wstring(EDIT_TEXT));
    tester.click(L"#save");
    ASSERT_TRUE(tester.pageShows(L"Title: First"));
    recordingQuiet(tester);
    tester.click(L"#logout");
    ASSERT_TRUE(tester.pageShows(L"Signed out"));
    recordingQuiet(tester);
    tester.toolButton(commands::RECORD);
    ASSERT_TRUE(waitUntil([&] { return !tester.engine().isRecording(); }, SESSION_PAGE_WAIT));
    ASSERT_EQ(site.count("saves"), 1) << site.stats();

    // What the tester typed is in the populators, each value where the forms had it last; every
    // navigation can find its element again.
    Step& step = *tester.doc().play().getCurrentStep();
    const std::vector<std::wstring> forms = populatorsOf(step);
    const auto recorded = [&](const std::wstring& form, const std::wstring& pair) {
        return std::any_of(forms.begin(), forms.end(), [&](const std::wstring& text) {
            return text.starts_with(form + L":") && text.find(L" " + pair) != std::wstring::npos;
        });
    };
    std::string listed;
    for (const std::wstring& form : forms)
        listed += toUtf8(form) + "\n";
    EXPECT_TRUE(recorded(L"login", L"user=alice")) << listed;
    EXPECT_TRUE(recorded(L"login", L"password=s3cret")) << listed;
    EXPECT_TRUE(recorded(L"edit", L"title=First")) << listed;
    EXPECT_TRUE(recorded(L"edit", L"text=" + std::wstring(EDIT_TEXT))) << listed;
    for (Navigation* navigation : descendantsOf<Navigation>(step))
        EXPECT_NE(navigation->getSelectedReference(), nullptr)
            << "navigation " << navigation->getId() << " has no element reference";

    tester.env.chosenFile = file.wstring();
    tester.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(std::filesystem::exists(file)) << "Ctrl+S wrote nothing";

    // Played from the start in the window: the login takes the password, the edit is saved
    // again with the text.
    {
        const int before = site.count("saves");
        tester.menu(commands::REWIND);
        tester.key(Qt::Key_F5);
        ASSERT_TRUE(tester.playEnded());
        EXPECT_EQ(site.count("saves"), before + 1) << "in the window: " << site.stats();
        EXPECT_EQ(lastSaved(site).value("text", ""), toUtf8(EDIT_TEXT));
        EXPECT_EQ(site.count("logouts"), 2) << site.stats();
    }
    TempDir home;
    {
        const int before = site.count("saves");
        std::string output;
        EXPECT_EQ(runToEnd(QString::fromStdString(runnerProgram().string()),
                      { QStringLiteral("-e"), QStringLiteral("MSHTML"), QStringLiteral("-i"), QStringLiteral("1"),
                          QString::fromStdString(file.string()) },
                      home, &output),
            0)
            << output;
        EXPECT_EQ(site.count("saves"), before + 1) << "ostrun: " << site.stats() << "\n" << output;
    }
    {
        const int before = site.count("saves");
        std::string output;
        EXPECT_EQ(
            runToEnd(QStringLiteral(OSTREL_PROGRAM),
                { QStringLiteral("-playAll"), QStringLiteral("-autoExit"), QString::fromStdString(file.string()) },
                home, &output),
            0)
            << output;
        EXPECT_EQ(site.count("saves"), before + 1) << "unattended: " << site.stats();
    }
}

// The login's populator, then a click on its password field as a recording of old made it: the
// click loads no page. In the window, unattended (ostrel -playAll -autoExit) and with ostrun, play
// ends by the item's time-out when it has one, else by the page's (the incomplete-page time); the
// runs fail and say why; none waits for ever.
TEST(TesterNavigationSession, AClickThatLoadsNoPageEndsTheUnattendedRunByATimeOut)
{
    struct Case {
        const char* what;
        int timeoutSeconds; // the navigation's; 0: none
    };
    const Case cases[] = {
        { "no time-out of its own", 0 },
        { "a time-out of 2 s", 2 },
    };
    SessionSite site;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        const std::filesystem::path file = home.path() / "stuck.ox";
        {
            COstrelDoc document;
            auto* step = static_cast<Step*>(document.getScript()->addItem(std::make_unique<Step>(&document, L"login")));
            Request::Recorded login;
            login.url = site.url("/login");
            step->addItem(std::make_unique<Request>(&document, login));
            auto populator = std::make_unique<FormPopulator>(&document);
            populator->setFormName(L"login");
            populator->addItem(std::make_unique<FormValue>(&document, L"user", L"alice", false));
            step->addItem(std::move(populator));
            auto click = std::make_unique<Navigation>(&document, std::shared_ptr<BrowseContext> {});
            auto field = std::make_shared<NameOrIdReference>();
            field->setValue(L"password");
            click->addReference(field);
            click->setTimeoutEnabled(c.timeoutSeconds > 0);
            click->setTimeoutSeconds(c.timeoutSeconds);
            step->addItem(std::move(click));
            ASSERT_TRUE(document.file().onSaveDocument(file.wstring()));
        }
        // The unattended program says it in its last line ("The run failed: ... 1 timed out ..."),
        // ostrun on the item's row ("Request failed ...: timed out ...").
        const auto runs = {
            std::pair { "1 timed out",
                std::pair { QStringLiteral(OSTREL_PROGRAM),
                    QStringList { QStringLiteral("-playAll"), QStringLiteral("-autoExit"),
                        QString::fromStdString(file.string()) } } },
            std::pair { "timed out",
                std::pair { QString::fromStdString(runnerProgram().string()),
                    QStringList { QStringLiteral("-e"), QStringLiteral("MSHTML"), QStringLiteral("-i"),
                        QStringLiteral("1"), QString::fromStdString(file.string()) } } },
        };
        // In the window: F5 plays to the end, the click counted as timed out.
        {
            SCOPED_TRACE("in the window");
            Tester tester;
            tester.env.chosenFile = file.wstring();
            tester.menu(commands::FILE_OPEN);
            tester.menu(commands::REWIND);
            tester.key(Qt::Key_F5);
            EXPECT_TRUE(tester.playEnded());
            EXPECT_EQ(tester.doc().getRoot().getSummary().getTimeouts(), 1);
        }
        for (const auto& [reason, program] : runs) {
            SCOPED_TRACE(program.first.toStdString());
            std::string output;
            const auto start = std::chrono::steady_clock::now();
            const int code = runToEnd(program.first, program.second, home, &output);
            const auto took
                = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
            EXPECT_NE(code, -1) << "did not end in time";
            EXPECT_NE(code, 0) << output;
            EXPECT_LT(took.count(), 60) << output;
            EXPECT_NE(output.find(reason), std::string::npos) << "no reason given:\n" << output;
        }
    }
}

// A link to a page that never falls quiet, clicked while recording navigations: the navigation
// stays the one being recorded (its node red, "Complete Recording" in its popup) until the tester
// chooses that entry; then the browse is complete, the navigation keeps the link it was recorded
// from and recording goes on with the next click.
TEST(TesterNavigationSession, CompleteRecordingEndsANavigationWhosePageNeverFallsQuiet)
{
    SessionSite site;
    Tester tester;
    ASSERT_NO_FATAL_FAILURE(tester.startRecordingNavigations());
    tester.go(site.url("/busy"));
    ASSERT_TRUE(tester.pageShows(L"Quiet"));
    recordingQuiet(tester);
    tester.click(L"#busy");
    ASSERT_TRUE(tester.pageShows(L"Polling"));

    Step& step = *tester.doc().play().getCurrentStep();
    const auto recordingInto = [&]() -> Navigation* {
        for (Navigation* navigation : descendantsOf<Navigation>(step)) {
            ItemHandler* handler = tester.doc().getHandlerFactory()->getHandler(navigation->getId());
            if (handler && handler->getTextColor() == ItemHandler::RECORDING_RED)
                return navigation;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return recordingInto() != nullptr; }, SESSION_PAGE_WAIT))
        << "no navigation is being recorded after the click";
    Navigation& busy = *recordingInto();
    // The page keeps asking: the navigation is still being recorded a while later.
    EXPECT_TRUE(staysFor(std::chrono::milliseconds(1500), [&] { return recordingInto() == &busy; }))
        << "the navigation stopped being recorded while the page kept asking";
    EXPECT_NE(tester.view().getBrowseContext()->getState(), BrowseContext::NEW);

    ASSERT_NO_FATAL_FAILURE(tester.popupCommand(busy, QStringLiteral("Complete Recording")));
    EXPECT_TRUE(waitUntil([&] { return recordingInto() != &busy; }, SESSION_PAGE_WAIT))
        << "Complete Recording left the navigation being recorded";
    ASSERT_NE(busy.getSelectedReference(), nullptr);
    EXPECT_TRUE(busy.getValue() == L"Keep busy" || busy.getValue() == L"busy") << toUtf8(busy.getValue());
    EXPECT_TRUE(tester.engine().isRecording());

    // Not being recorded any more: its popup has no such entry.
    ItemHandler* handler = tester.doc().getHandlerFactory()->getHandler(busy.getId());
    ASSERT_NE(handler, nullptr);
    const std::optional<MenuEntries> menu = handler->createPopupMenu({});
    ASSERT_TRUE(menu);
    EXPECT_FALSE(containsCommand(*menu, NavigationHandler::COMMAND_COMPLETE_RECORDING));
}
