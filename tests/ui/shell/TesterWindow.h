#pragma once
// The program's main window as a tester works in it (keys, menus, tool bar buttons, the tree's popup
// menus, typing and clicks in its browser view), and the programs run to their end as a tester
// starts them: what the tester's whole sessions against the signed-in site are played with.
#include "tests/ui/support/ProgramWait.h"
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
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel::test {

inline constexpr std::chrono::seconds SESSION_PAGE_WAIT { 30 };
inline constexpr std::chrono::seconds SESSION_PLAY_WAIT { 90 };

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
inline std::vector<std::string> browsesOf(const ScriptItem& step)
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
        expectBrowserLabel();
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
                Step* step = doc().play().getCurrentStep();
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

    // A new script, recording in navigation mode chosen by its key (Ctrl+Alt+N).
    void startRecordingNavigations()
    {
        menu(commands::FILE_NEW);
        key(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(doc().record().isNavigationRecordMode()) << "Ctrl+Alt+N did not choose navigation mode";
        if (!engine().isRecording())
            toolButton(commands::RECORD);
        ASSERT_TRUE(engine().isRecording());
    }

    // The session the site is made for, each browse waited for as it is recorded; `perBrowse`
    // items are recorded for each browse (a navigation mode form adds its populator).
    void browseTheSession(const SessionSite& site)
    {
        std::size_t count = doc().play().getCurrentStep()->getSubItems().size();
        const auto next = [&](std::size_t added) { settled(count += added); };
        go(site.url("/login"));
        ASSERT_TRUE(pageIs(L"Login"));
        next(1);
        type(L"input[name=user]", L"alice");
        type(L"input[name=password]", L"s3cret");
        click(L"#signin");
        ASSERT_TRUE(pageShows(L"Welcome alice"));
        next(doc().record().isNavigationRecordMode() ? 2 : 1);
        click(L"#edit");
        ASSERT_TRUE(pageIs(L"Edit"));
        next(1);
        type(L"input[name=title]", L"First");
        click(L"#save");
        ASSERT_TRUE(pageShows(L"Title: First"));
        next(doc().record().isNavigationRecordMode() ? 2 : 1);
        click(L"#search");
        ASSERT_TRUE(pageIs(L"Search"));
        next(1);
        type(L"input[name=q]", L"kites");
        click(L"#find");
        ASSERT_TRUE(pageShows(L"Results for kites"));
        next(doc().record().isNavigationRecordMode() ? 2 : 1);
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
inline void pressOk(QWidget& sheet)
{
    auto* buttons = sheet.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

inline void typeInto(QLineEdit& edit, const QString& text)
{
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, text);
}

inline std::filesystem::path runnerProgram()
{
    return std::filesystem::path(OSTREL_PROGRAM).parent_path().parent_path() / "runner" / "ostrun";
}

// Waits until recording has taken what the tester did: the view's browse over, no placeholder
// left and the step unchanged for a while (a passive navigation is recorded once the page is quiet).
inline void recordingQuiet(Tester& tester)
{
    std::size_t items = 0;
    QElapsedTimer unchanged;
    unchanged.start();
    EXPECT_TRUE(waitUntil(
        [&] {
            Step* step = tester.doc().play().getCurrentStep();
            const std::size_t now = step ? step->getSubItems().size() : 0;
            if (now != items || !descendantsOf<RecordingRequest>(tester.doc().getRoot()).empty()
                || tester.view().getBrowseContext()->getState() != BrowseContext::NEW) {
                items = now;
                unchanged.restart();
                return false;
            }
            return unchanged.elapsed() > 2000;
        },
        SESSION_PAGE_WAIT))
        << "recording did not settle";
}

// The environment of a program a test starts: its settings and data in `home`, offscreen, Qt
// WebEngine without its sandbox or a remote debugging port of the caller's, and under
// AddressSanitizer passing over WebEngine's sized deletes of another size (see
// tests/support/WebEngineSanitizerOptions.h).
inline QProcessEnvironment testProgramEnvironment(const TempDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home.path() / "data").string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"));
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("new_delete_type_mismatch=0"));
    return environment;
}

// Runs a program to its end; its exit code, -1 when it did not end in time.
inline int runToEnd(
    const QString& program, const QStringList& arguments, const TempDir& home, std::string* output = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(testProgramEnvironment(home));
    process.setProcessChannelMode(QProcess::MergedChannels);
    expectProgramLabel();
    process.start(program, arguments);
    if (!waitForProgramEnd(process, std::chrono::milliseconds(120000), "ostrel")) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAll().toStdString();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace ostrel::test
