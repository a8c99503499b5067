// A tester's whole session in the program, driven as the tester drives it: keys, menus, tool bar
// buttons and the tree's popup menus of the real main window, typing and clicks in its browser
// view, against the signed-in site of tests/fixtures/servers/session_site.py. Record (request
// mode, then navigation mode), stop with F2, save, close and reopen; make the form's token a
// variable through the program; replay in the window, with ostrun and unattended with ostrel;
// a stale token fails.
#include "ui/browser/CBrowserView.h"
#include "ui/browser/BrowserBarDlg.h"
#include "ui/toolkit/CUrlCombo.h"
#include "ui/items/VariableSetterPropertiesDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/MainFrame.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include "app/browserhost/RecordingRequest.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/PreferenceTable.h"
#include "app/tree/HandlerFactory.h"
#include "base/Text.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/Navigation.h"
#include "core/engine/SuiteItem.h"
#include "core/engine/TestItem.h"
#include "core/model/ScriptIterator.h"

#include "tests/support/RecordedSiteSession.h"
#include "tests/support/SessionSite.h"
#include "tests/ui/shell/ShellTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QComboBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr auto SESSION_PAGE_WAIT = 30s;
constexpr auto SESSION_PLAY_WAIT = 90s;
constexpr std::string_view TOKEN_EXPRESSION = R"re(name="token" value="([0-9a-f]+)")re";

template <typename Item> std::vector<Item*> descendantsOf(ScriptItem& root)
{
    std::vector<Item*> found;
    std::vector<ScriptItem*> todo { &root };
    while (!todo.empty()) {
        ScriptItem* item = todo.back();
        todo.pop_back();
        if (auto* typed = dynamic_cast<Item*>(item); typed && item != &root)
            found.push_back(typed);
        const auto& children = item->getSubItems();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            todo.push_back(child->get());
    }
    return found;
}

// The top-level requests of a step, as "<method> <path>".
std::vector<std::string> browsesOf(const ScriptItem& step)
{
    std::vector<std::string> browses;
    for (const auto& child : step.getSubItems())
        if (auto* request = dynamic_cast<Request*>(child.get()); request && request->isActive())
            browses.push_back(toUtf8(request->getMethodName() + L" " + request->getPath(Request::Substitute::No)));
    return browses;
}

// The program's window with its view, as the tester works in it.
class Tester {
public:
    Tester()
    {
        // This tester once answered "Save Response Content?" with "Save with Responses" and
        // "Remember my decision": their saves keep what was recorded and ask no more.
        static_cast<void>(env.preferences->setInt(prefs::SAVE_RESPONSES, 1));
        env.frame->resize(1280, 900);
        env.frame->show();
        static_cast<void>(QTest::qWaitForWindowExposed(env.frame.get()));
        EXPECT_TRUE(waitUntil([&] { return view().isAttached(); }, SESSION_PAGE_WAIT)) << "the view never attached";
    }

    CMainFrame& frame() { return *env.frame; }
    COstrelDoc& doc() { return env.frame->document(); }
    CBrowserView& view() { return env.frame->browserView(); }
    ScriptEngine& engine() { return doc().getEngine(); }
    QWidget* input() { return view().webView()->focusProxy(); }

    // A key pressed on the main window (its accelerators take it).
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A sheet that just closed leaves no window active: the tester's click brings it back.
        frame().activateWindow();
        static_cast<void>(QTest::qWaitForWindowActive(&frame()));
        QTest::keyClick(&frame(), key, modifiers);
        QCoreApplication::processEvents();
    }
    // The tool bar's button of a command, clicked.
    void toolButton(int command)
    {
        auto* bar = frame().findChild<QToolBar*>(QStringLiteral("MainToolBar"));
        ASSERT_NE(bar, nullptr);
        QWidget* button = bar->widgetForAction(frame().action(command));
        ASSERT_NE(button, nullptr) << "no tool bar button for " << command;

        ASSERT_TRUE(button->isEnabled()) << "tool bar button " << command << " is disabled";
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // A menu's command, chosen.
    void menu(int command)
    {
        QAction* action = frame().action(command);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << "menu command " << command << " is disabled";
        action->trigger();
        QCoreApplication::processEvents();
    }

    // The tester types the address into the bar and presses Enter.
    void go(const std::wstring& url)
    {
        QComboBox& combo = frame().browserBar().getCombo();
        combo.setFocus();
        combo.lineEdit()->selectAll();
        QTest::keyClicks(combo.lineEdit(), QString::fromStdWString(url));
        QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    }
    std::wstring evaluate(const std::wstring& expression)
    {
        return fromUtf8(nlohmann::json::parse(view().evaluate({}, expression)).dump());
    }
    // The page's title once it has loaded and the view answers; empty while it loads.
    std::wstring loadedTitle()
    {
        if (view().isInCall())
            return {};
        try {
            const auto state = nlohmann::json::parse(
                view().evaluate({}, L"document.readyState === 'complete' ? document.title : ''"));
            return state.is_string() ? fromUtf8(state.get<std::string>()) : std::wstring();
        } catch (const std::exception&) {
            return {}; // the page went while we asked
        }
    }
    bool pageIs(const std::wstring& title)
    {
        return waitUntil([&] { return loadedTitle() == title; }, SESSION_PAGE_WAIT);
    }
    bool pageShows(const std::wstring& text)
    {
        return waitUntil(
            [&] {
                if (loadedTitle().empty())
                    return false;
                try {
                    const auto body = nlohmann::json::parse(view().evaluate({}, L"document.body.innerText"));
                    return body.is_string() && fromUtf8(body.get<std::string>()).find(text) != std::wstring::npos;
                } catch (const std::exception&) {
                    return false;
                }
            },
            SESSION_PAGE_WAIT);
    }
    QPoint centreOf(const std::wstring& selector)
    {
        const auto box = nlohmann::json::parse(view().evaluate({},
            L"(() => { const r = document.querySelector('" + selector
                + L"').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()"));
        return QPoint(static_cast<int>(box[0].get<double>()), static_cast<int>(box[1].get<double>()));
    }
    void click(const std::wstring& selector) { QTest::mouseClick(input(), Qt::LeftButton, {}, centreOf(selector)); }
    // The tester moves to the field and types.
    void type(const std::wstring& selector, const std::wstring& text)
    {
        static_cast<void>(view().evaluate({}, L"document.querySelector('" + selector + L"').focus()"));
        QTest::keyClicks(input(), QString::fromStdWString(text));
        EXPECT_TRUE(waitUntil(
            [&] {
                return nlohmann::json::parse(view().evaluate({}, L"document.querySelector('" + selector + L"').value"))
                    == toUtf8(text);
            },
            SESSION_PAGE_WAIT))
            << "typing did not arrive";
    }

    // Waits until the recording has taken the browse: as many items as expected in the step, no
    // placeholder, the view quiet.
    void settled(std::size_t items)
    {
        EXPECT_TRUE(waitUntil(
            [&] {
                Step* step = doc().getCurrentStep();
                if (!step || step->getSubItems().size() < items)
                    return false;
                for (const auto& child : step->getSubItems())
                    if (dynamic_cast<RecordingRequest*>(child.get()))
                        return false;
                return view().getBrowseContext()->getState() == BrowseContext::NEW;
            },
            SESSION_PAGE_WAIT))
            << "the recording did not settle at " << items << " items";
    }

    // The session the site is made for, each browse waited for as it is recorded; `perBrowse`
    // items are recorded for each browse (a navigation mode form adds its populator).
    void browseTheSession(const SessionSite& site)
    {
        std::size_t count = doc().getCurrentStep()->getSubItems().size();
        const auto next = [&](std::size_t added) { settled(count += added); };
        go(site.url("/login"));
        ASSERT_TRUE(pageIs(L"Login"));
        next(1);
        type(L"input[name=user]", L"alice");
        type(L"input[name=password]", L"s3cret");
        click(L"#signin");
        ASSERT_TRUE(pageShows(L"Welcome alice"));
        next(doc().isNavigationRecordMode() ? 2 : 1);
        click(L"#edit");
        ASSERT_TRUE(pageIs(L"Edit"));
        next(1);
        type(L"input[name=title]", L"First");
        click(L"#save");
        ASSERT_TRUE(pageShows(L"Title: First"));
        next(doc().isNavigationRecordMode() ? 2 : 1);
        click(L"#search");
        ASSERT_TRUE(pageIs(L"Search"));
        next(1);
        type(L"input[name=q]", L"kites");
        click(L"#find");
        ASSERT_TRUE(pageShows(L"Results for kites"));
        next(doc().isNavigationRecordMode() ? 2 : 1);
        click(L"#logout");
        ASSERT_TRUE(pageShows(L"Signed out"));
        next(1);
    }

    // Waits for play to end; false (saying where play stands) when it did not within the deadline.
    bool playEnded()
    {
        if (waitUntil([&] { return !engine().isPlaying(); }, SESSION_PLAY_WAIT))
            return true;
        const Playable* item = engine().getCurrentPlayingItem();
        ADD_FAILURE() << "play stands at " << (item ? item->getRuntimeClass().name : "nothing") << " "
                      << (item ? item->getId() : 0) << ", the view's browse in state "
                      << toUtf8(BrowseContext::stringFromState(view().getBrowseContext()->getState()))
                      << (view().isInCall() ? ", in a call" : "");
        return false;
    }

    // The item's popup menu in the tree, and its command with that text chosen.
    void popupCommand(ScriptItem& item, const QString& text)
    {
        CScriptTreeView& tree = frame().scriptTree();
        // The tester opens the tree down to the item and picks it.
        const TreeNode node = doc().getHandlerFactory()->revealTreeItem(item.getId());
        ASSERT_NE(node, nullptr);
        tree.treeModel().select(node);
        std::unique_ptr<QMenu> popup = tree.createPopupMenu(node);
        ASSERT_NE(popup, nullptr);
        QAction* chosen = nullptr;
        std::vector<QMenu*> menus { popup.get() };
        while (!menus.empty() && !chosen) {
            QMenu* menu = menus.back();
            menus.pop_back();
            for (QAction* action : menu->actions()) {
                if (action->menu())
                    menus.push_back(action->menu());
                else if (action->text().remove(QLatin1Char('&')).trimmed() == text)
                    chosen = action;
            }
        }
        ASSERT_NE(chosen, nullptr) << "no popup command " << text.toStdString();
        chosen->trigger();
    }

    // A double-click on the item in the tree (opened down to it): its property sheet.
    void openProperties(ScriptItem& item)
    {
        CScriptTreeView& tree = frame().scriptTree();
        const TreeNode node = doc().getHandlerFactory()->revealTreeItem(item.getId());
        ASSERT_NE(node, nullptr);
        const QModelIndex index = tree.treeModel().indexOf(node);
        tree.scrollTo(index);
        QCoreApplication::processEvents();
        const QPoint at = tree.visualRect(index).center();
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, at);
    }

    FrameEnvironment env;
};

// Types into a sheet's field and presses OK.
void pressOk(QWidget& sheet)
{
    auto* buttons = sheet.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

void typeInto(QLineEdit& edit, const QString& text)
{
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, text);
}

std::filesystem::path runnerProgram()
{
    return std::filesystem::path(OSTREL_PROGRAM).parent_path().parent_path() / "runner" / "ostrun";
}

// Runs a program to its end; its exit code, -1 when it did not end in time.
int runToEnd(const QString& program, const QStringList& arguments, const TempDir& home, std::string* output = nullptr)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home.path() / "data").string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"));
    // In the sanitizer build: Qt WebEngine frees some of its own objects with a sized delete of
    // another size (see tests/support/WebEngineSanitizerOptions.h); the program's view runs it.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("new_delete_type_mismatch=0"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAll().toStdString();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

// Request mode: every browse its own request in the order browsed, the posts' redirects under
// them; F2 stops; nothing of the recording is saved; the script comes back as it was.
TEST(TesterSession, RecordsTheWholeSessionStopsWithF2AndSavesOnlyTheScript)
{
    SessionSite site;
    Tester tester;
    tester.menu(commands::FILE_NEW);
    ASSERT_NE(tester.doc().getCurrentStep(), nullptr) << "a new script has no step to record into";
    if (!tester.engine().isRecording())
        tester.key(Qt::Key_F2);
    ASSERT_TRUE(tester.engine().isRecording()) << "F2 did not start recording";
    ASSERT_FALSE(tester.doc().isNavigationRecordMode());
    // The tester reads the start page a while before typing the first address: that time is the
    // tester's, not the first page's.
    constexpr int readingMs = 1500;
    QTest::qWait(readingMs);
    tester.browseTheSession(site);
    tester.key(Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return !tester.engine().isRecording(); }, SESSION_PAGE_WAIT))
        << "F2 did not stop recording";

    Step& step = *tester.doc().getCurrentStep();
    const std::vector<std::string> expected { "GET /login", "POST /login", "GET /edit", "POST /save", "GET /search",
        "GET /search", "GET /logout" };
    EXPECT_EQ(browsesOf(step), expected);
    const std::vector<Request*> requests = test::requestsOf(step);
    ASSERT_FALSE(requests.empty());
    const long firstPageMs = test::recordedTimeMs(*requests.front());
    EXPECT_GE(firstPageMs, 0) << "the typed address has no response time";
    EXPECT_LT(firstPageMs, readingMs) << "the typed address was timed from before the tester typed it";
    EXPECT_TRUE(descendantsOf<RecordingRequest>(tester.doc().getRoot()).empty());

    const std::filesystem::path file = tester.env.folder.path() / "session.ox";
    tester.env.chosenFile = file.wstring();
    tester.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(std::filesystem::exists(file)) << "Ctrl+S wrote nothing";
    std::ifstream saved(file);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("RecordingRequest"), std::string::npos);

    tester.menu(commands::FILE_NEW);
    tester.menu(commands::FILE_OPEN);
    ASSERT_EQ(tester.doc().getPathName(), file.wstring());
    const std::vector<Step*> steps = descendantsOf<Step>(tester.doc().getRoot());
    ASSERT_FALSE(steps.empty());
    std::vector<std::string> reopened;
    for (Step* each : steps)
        for (const std::string& browse : browsesOf(*each))
            reopened.push_back(browse);
    EXPECT_EQ(reopened, expected);
}

// Navigation mode, reached with Ctrl+Alt+N: the forms the tester filled become populators before
// the navigations that sent them, every browse its own item.
TEST(TesterSession, RecordsInNavigationModeReachedByItsKey)
{
    SessionSite site;
    Tester tester;
    tester.menu(commands::FILE_NEW);
    tester.key(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(tester.doc().isNavigationRecordMode()) << "Ctrl+Alt+N did not choose navigation mode";
    if (!tester.engine().isRecording())
        tester.toolButton(commands::RECORD);
    ASSERT_TRUE(tester.engine().isRecording());
    tester.browseTheSession(site);
    tester.toolButton(commands::RECORD);
    ASSERT_TRUE(waitUntil([&] { return !tester.engine().isRecording(); }, SESSION_PAGE_WAIT));
    Step& step = *tester.doc().getCurrentStep();
    EXPECT_EQ(descendantsOf<FormPopulator>(step).size(), 3U);
    EXPECT_GE(descendantsOf<Navigation>(step).size(), 5U);
    EXPECT_TRUE(descendantsOf<RecordingRequest>(tester.doc().getRoot()).empty());
}

// The recorded session made replayable through the program: a variable setter inserted before
// the save takes the form's token, the save's token parameter uses it. Then the edit is applied
// again by every way of playing: F5, Rewind and Play, the step's and the suite's Play, ostrun and
// the unattended program; with the setter deleted the stale token fails the run.
TEST(TesterSession, ATokenMadeAVariableReplaysInTheWindowWithOstrunAndUnattended)
{
    SessionSite site;
    TempDir scripts; // outlives the recording window's own folder
    const std::filesystem::path file = [&] {
        Tester recorder;
        recorder.menu(commands::FILE_NEW);
        if (!recorder.engine().isRecording())
            recorder.key(Qt::Key_F2);
        recorder.browseTheSession(site);
        recorder.key(Qt::Key_F2);
        EXPECT_TRUE(waitUntil([&] { return !recorder.engine().isRecording(); }, SESSION_PAGE_WAIT));
        const std::filesystem::path path = scripts.path() / "session.ox";
        recorder.env.chosenFile = path.wstring();
        recorder.key(Qt::Key_S, Qt::ControlModifier);
        return path;
    }();
    ASSERT_TRUE(std::filesystem::exists(file));
    const int savedOnce = site.count("saves");
    ASSERT_EQ(savedOnce, 1) << site.stats();

    Tester tester;
    tester.env.chosenFile = file.wstring();
    tester.menu(commands::FILE_OPEN);
    Request* save = nullptr;
    for (Request* request : descendantsOf<Request>(tester.doc().getRoot()))
        if (request->isActive() && request->getPath(Request::Substitute::No) == L"/save")
            save = request;
    ASSERT_NE(save, nullptr);

    // Insert > Variable Setter on the save (it goes before it), then its page, opened from the
    // tree: the token by expression into the variable "token".
    tester.popupCommand(*save, QStringLiteral("Variable Setter..."));
    std::vector<VariableSetter*> setters = descendantsOf<VariableSetter>(tester.doc().getRoot());
    ASSERT_EQ(setters.size(), 1U);
    bool edited = false;
    whenModalShown([&edited](QWidget& sheet) {
        auto* variable = sheet.findChild<QComboBox*>(idcName(VariableSetterPropertiesDlg::VARIABLE_ID));
        auto* byExpression = sheet.findChild<QRadioButton*>(idcName(VariableSetterPropertiesDlg::TYPE_IDS[1]));
        auto* expression = sheet.findChild<QLineEdit*>(idcName(VariableSetterPropertiesDlg::REGEX_ID));
        ASSERT_TRUE(variable && byExpression && expression) << "not the setter's page";
        typeInto(*variable->lineEdit(), QStringLiteral("token"));
        QTest::mouseClick(byExpression, Qt::LeftButton);
        typeInto(*expression, QString::fromLatin1(TOKEN_EXPRESSION.data(), TOKEN_EXPRESSION.size()));
        edited = true;
        pressOk(sheet);
    });
    tester.openProperties(*setters[0]);
    ASSERT_TRUE(waitUntil([&] { return edited && !QApplication::activeModalWidget(); }, SESSION_PAGE_WAIT));
    EXPECT_EQ(setters[0]->getVariableName(), L"token");

    // The save's token parameter, through its page: the variable instead of the recorded value.
    Parameter* token = nullptr;
    for (Parameter* parameter : descendantsOf<Parameter>(*save))
        if (parameter->getName() == L"token")
            token = parameter;
    ASSERT_NE(token, nullptr);
    edited = false;
    whenModalShown([&edited](QWidget& sheet) {
        auto* value = sheet.findChild<QLineEdit*>(idcName(1002));
        ASSERT_NE(value, nullptr) << "not the parameter's page";
        typeInto(*value, QStringLiteral("${token}"));
        edited = true;
        pressOk(sheet);
    });
    tester.openProperties(*token);
    ASSERT_TRUE(waitUntil([&] { return edited && !QApplication::activeModalWidget(); }, SESSION_PAGE_WAIT));
    EXPECT_EQ(token->getValue(), L"${token}");
    tester.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_NE(readFileBytes(file).find("VariableSetter"), std::string::npos) << "Ctrl+S did not save the setter";

    const auto playsTheEdit = [&](const char* how, const std::function<void()>& play) {
        SCOPED_TRACE(how);
        const int before = site.count("saves");
        play();
        ASSERT_TRUE(tester.playEnded()) << how << ": play did not end";
        EXPECT_EQ(site.count("saves"), before + 1) << how << ": " << site.stats();
        EXPECT_EQ(tester.frame().currentStatusText(), QStringLiteral("Idle"));
    };
    playsTheEdit("F5 from the start", [&] {
        tester.menu(commands::REWIND);
        tester.key(Qt::Key_F5);
    });
    playsTheEdit("Rewind and Play", [&] { tester.key(Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier); });
    playsTheEdit(
        "the step's Play", [&] { tester.popupCommand(*tester.doc().getCurrentStep(), QStringLiteral("Play")); });
    if (auto suites = descendantsOf<SuiteItem>(tester.doc().getRoot()); !suites.empty())
        playsTheEdit("the suite's Play", [&] { tester.popupCommand(*suites[0], QStringLiteral("Play")); });

    TempDir home;
    {
        const int before = site.count("saves");
        std::string output;
        EXPECT_EQ(
            runToEnd(QString::fromStdString(runnerProgram().string()),
                { QStringLiteral("-i"), QStringLiteral("1"), QString::fromStdString(file.string()) }, home, &output),
            0)
            << output;
        EXPECT_EQ(site.count("saves"), before + 1) << "ostrun: " << site.stats();
    }
    {
        const int before = site.count("saves");
        EXPECT_EQ(
            runToEnd(QStringLiteral(OSTREL_PROGRAM),
                { QStringLiteral("-playAll"), QStringLiteral("-autoExit"), QString::fromStdString(file.string()) },
                home),
            0);
        EXPECT_EQ(site.count("saves"), before + 1) << "unattended: " << site.stats();
    }

    // The setter deleted: the recorded (stale) token is refused, and both runs say so.
    {
        CScriptTreeView& tree = tester.frame().scriptTree();
        const TreeNode node = tester.doc().getHandlerFactory()->revealTreeItem(setters[0]->getId());
        ASSERT_NE(node, nullptr);
        tree.treeModel().select(node);
        tree.setFocus();
        QTest::keyClick(&tree, Qt::Key_Delete);
        ASSERT_TRUE(descendantsOf<VariableSetter>(tester.doc().getRoot()).empty()) << "Delete left the setter";
    }
    tester.toolButton(commands::FILE_SAVE);
    EXPECT_EQ(readFileBytes(file).find("VariableSetter"), std::string::npos) << "the tool bar's Save did not save";
    const int rejected = site.count("rejected");
    EXPECT_NE(runToEnd(QString::fromStdString(runnerProgram().string()),
                  { QStringLiteral("-i"), QStringLiteral("1"), QString::fromStdString(file.string()) }, home),
        0);
    EXPECT_NE(
        runToEnd(QStringLiteral(OSTREL_PROGRAM),
            { QStringLiteral("-playAll"), QStringLiteral("-autoExit"), QString::fromStdString(file.string()) }, home),
        0);
    EXPECT_EQ(site.count("rejected"), rejected + 2) << site.stats();
}
