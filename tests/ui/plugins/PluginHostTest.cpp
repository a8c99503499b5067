// The user's plug-ins in the real main window: a plug-in folder's start script adds a docked view
// with its own page, a tool bar button and a key that run its command, and drives the program
// through the same automation calls another program makes (open, set a variable, play, read the
// summary). A plug-in that throws is reported with the others in one message and the rest load.
#include "tests/support/HttpFixtureServer.h"
#include "tests/ui/support/WindowTestSupport.h"
#include "ui/automation/OstrelAutomation.h"
#include "ui/plugins/PluginHost.h"
#include "ui/plugins/PluginPopup.h"
#include "ui/toolbox/ReferencesView.h"
#include "app/toolbox/ReferenceProviders.h"
#include "ui/plugins/PluginView.h"
#include "ui/toolkit/CViewControlBar.h"
#include "ui/tree/ScriptTreeView.h"
#include "core/model/Variable.h"
#include "core/browser/Response.h"
#include "tests/support/TestLabels.h"
#include "ui/automation/ItemAutomation.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>
#include <QMenuBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

void writePluginFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A plug-in folder of the user's own: only its owner may change it.
std::filesystem::path pluginFolder(const std::filesystem::path& plugins, const std::string& name)
{
    const auto folder = plugins / name;
    std::filesystem::create_directories(folder);
    ::chmod(plugins.c_str(), 0700);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

std::wstring variable(CMainFrame& frame, const wchar_t* name)
{
    const auto found = frame.document().getVariable(name);
    return found ? found->getValue() : L"<none>";
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

} // namespace

OSTREL_TEST_LABEL(PluginHostPage, browser);

TEST(PluginHostPage, APluginAddsItsViewButtonAndKeyAndDrivesTheProgramLikeAnotherProgram)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    const auto script = writeRequestScript(env.folder.file("plugin-driven.ox"), L"${server}", L"/get", 2);
    const std::string server = "127.0.0.1:" + std::to_string(HttpFixtureServer::httpbin().port());
    const auto plugins = env.folder.path() / "plugins";

    const auto demo = pluginFolder(plugins, "demo");
    // Its commands run in its view's page, which defines them.
    writePluginFile(demo / "index.html",
        "<html><head><title>Demo Page</title><script>\n"
        "function runDemo(how) { ostrel.setVariable('demoRan', how); }\n"
        "</script></head><body>demo</body></html>");
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::magenta);
    ASSERT_TRUE(icon.save(QString::fromStdString((demo / "button.png").string())));
    writePluginFile(demo / "init.js",
        "function runDemo(how) { ostrel.setVariable('demoRan', 'engine ' + how); }\n"
        "var opened = ostrel.openFile2("
            + quoted(script.string())
            + ");\n"
              "ostrel.setVariable('opened', String(opened));\n"
              "var root = ostrel.script;\n"
              "var step = root.at(0);\n"
              "ostrel.setVariable('items', root.length + ' ' + step.length + ' ' + step.get('itemType') + ' '\n"
              "    + (step.parent.id === root.id) + ' ' + (root.find(step.id).id === step.id) + ' ' + (root.at(5) === "
              "null)\n"
              "    + ' ' + (step.next.parent.id === step.id));\n"
              "ostrel.setVariable('renamed', String(step.set('name', 'Renamed')));\n"
              "var first = root.References.add('REQ-1', 'requirement', 'First');\n"
              "var again = root.References.add('REQ-1', 'requirement', 'First again');\n"
              "ostrel.setVariable('references', (first === again) + ' ' + root.find(first).get('title'));\n"
              "ostrel.setVariable('server', "
            + quoted(server)
            + ");\n"
              "ostrel.setVariable('view', String(plugin.addView('Demo View', 'demo', 'index.html')));\n"
              "ostrel.setVariable('outside', String(plugin.addView('Other View', 'demo', '../secret.html')));\n"
              "plugin.addToolBarButton('demo', 'runDemo(\"button\")', 'button.png', 'Run Demo', '');\n"
              "plugin.bindKey(0x4B, 8 | 16, 'demo', 'runDemo(\"key\")');\n"
              "ostrel.setVariable('unknownPreference', plugin.getPreference('No Such Preference'));\n"
              "ostrel.setVariable('setUnknown', String(plugin.setPreference('No Such Preference', 'x')));\n"
              "ostrel.setVariable('setUndo', String(plugin.setPreference('Undo Levels', '25')));\n"
              "ostrel.setVariable('setUndoText', String(plugin.setPreference('Undo Levels', 'many')));\n"
              "ostrel.setVariable('created', String(plugin.createObject('Scripting.FileSystemObject')) + ' '\n"
              "    + String(plugin.createObject('Ostrel.Document')) + ' ' + String(plugin.createObject('')));\n"
              "ostrel.playAll();\n");
    // Listed before the demo: its failure must not keep the demo from loading.
    writePluginFile(pluginFolder(plugins, "broken") / "init.js", "var x = 1;\nthrow new Error('broken on purpose');\n");
    static_cast<void>(pluginFolder(plugins, "empty")); // no start script at all

    OstrelAutomation automation(frame);
    PluginHost host(frame, automation, *env.preferences);
    host.loadPlugins(plugins);

    // One message for both failures, and the program goes on.
    ASSERT_EQ(env.messages->shown.size(), 1U);
    const std::wstring& message = env.messages->shown.front();
    EXPECT_TRUE(message.starts_with(PluginHost::PROBLEMS)) << toUtf8(message);
    EXPECT_NE(message.find(L"init.js:2: Error: broken on purpose"), std::wstring::npos) << toUtf8(message);
    EXPECT_NE(message.find(L"empty"), std::wstring::npos) << toUtf8(message);

    // The automation calls worked from the plug-in: the script opened and plays.
    EXPECT_EQ(variable(frame, L"opened"), L"true");
    ASSERT_TRUE(waitUntil([&] { return !frame.document().isPlaying(); }, 60s));
    EXPECT_EQ(automation.summary(static_cast<int>(frame.document().getRoot().getId()), QStringLiteral("succeeded")), 2);
    EXPECT_EQ(variable(frame, L"server"), fromUtf8(server));
    // The newest response of a played request; none for an id that is no item.
    ScriptItem& lastRequest = *frame.document().getRoot().getSubItems().front()->getSubItems().back();
    const std::unique_ptr<QObject> response(automation.getResponse(static_cast<int>(lastRequest.getId())));
    ASSERT_NE(response, nullptr);
    EXPECT_NE(dynamic_cast<Response*>(frame.document().getRoot().find(static_cast<ItemAutomation&>(*response).id())),
        nullptr);
    EXPECT_EQ(automation.getResponse(0), nullptr);
    EXPECT_EQ(automation.getResponse(99999), nullptr);
    // The script's items, as the plug-in walked and changed them.
    EXPECT_EQ(variable(frame, L"items"), L"1 2 Step true true true true");
    EXPECT_EQ(variable(frame, L"renamed"), L"true");
    EXPECT_EQ(frame.document().getRoot().getSubItems().front()->getProperty(L"name"), L"Renamed");
    EXPECT_EQ(variable(frame, L"references"), L"true First again");

    // The preferences, as the plug-in sees them.
    EXPECT_EQ(variable(frame, L"unknownPreference"), L"0");
    EXPECT_EQ(variable(frame, L"setUnknown"), L"1");
    EXPECT_EQ(variable(frame, L"setUndo"), L"0");
    EXPECT_EQ(variable(frame, L"setUndoText"), L"1");
    // No program id names a class here: the plug-in gets null and goes on.
    EXPECT_EQ(variable(frame, L"created"), L"null null null");
    EXPECT_EQ(env.preferences->getInt(L"Undo Levels", 0), 25);

    // Its docked view shows its own page; a page outside its folder is refused.
    EXPECT_EQ(variable(frame, L"view"), L"0");
    EXPECT_EQ(variable(frame, L"outside"), L"-1");
    const QList<PluginView*> views = frame.findChildren<PluginView*>();
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views.front()->getPluginName(), L"demo");
    EXPECT_TRUE(waitUntil([&] { return views.front()->title() == QStringLiteral("Demo Page"); }, 30s))
        << views.front()->title().toStdString();
    QWidget* dock = views.front();
    while (dock && !qobject_cast<CViewControlBar*>(dock))
        dock = dock->parentWidget();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Demo View"));
    EXPECT_TRUE(dock->isVisible());
    // The View menu brings the bar back once it is closed.
    dock->hide();
    QMenu* viewMenu = frame.menuBar()->actions().at(2)->menu();
    QAction* showView = nullptr;
    for (QAction* action : viewMenu->actions())
        if (action->text() == QStringLiteral("Demo View"))
            showView = action;
    ASSERT_NE(showView, nullptr);
    showView->trigger();
    EXPECT_TRUE(dock->isVisible());

    // The tool bar button runs its command.
    auto* toolBar = frame.findChild<QToolBar*>(QStringLiteral("MainToolBar"));
    ASSERT_NE(toolBar, nullptr);
    QAction* button = nullptr;
    for (QAction* action : toolBar->actions())
        if (action->toolTip() == QStringLiteral("Run Demo"))
            button = action;
    ASSERT_NE(button, nullptr);
    button->trigger();
    EXPECT_TRUE(waitUntil([&] { return variable(frame, L"demoRan") == L"button"; }, 30s))
        << toUtf8(variable(frame, L"demoRan"));

    // So does its key, Ctrl+Alt+K, pressed in the window.
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
    QTest::keyClick(&frame, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return variable(frame, L"demoRan") == L"key"; }, 30s))
        << toUtf8(variable(frame, L"demoRan"));
    EXPECT_EQ(host.commands().size(), 2U);
}

// "Import ..." on the References page opens the chosen provider: its plug-in's page in a window
// of its own, of the size the provider names; a provider whose plug-in is not loaded says why.
TEST(PluginHostPage, AReferenceProviderOpensItsPluginPageInAWindowOfItsOwn)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    const auto plugins = env.folder.path() / "plugins";
    const auto tracker = pluginFolder(plugins, "tracker");
    writePluginFile(tracker / "index.html", "<html><head><title>Tracker Page</title></head><body>refs</body></html>");
    writePluginFile(tracker / "init.js", "var loaded = true;\n");
    OstrelAutomation automation(frame);
    PluginHost host(frame, automation, *env.preferences);
    host.loadPlugins(plugins);
    ASSERT_TRUE(env.messages->shown.empty());
    ReferenceProviders::clear();
    const std::wstring names[] = { L"Tracker", L"Gone" };
    const std::wstring providers[] = { L"tracker,width=320,height=240,colour", L"gone" };
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(ReferenceProviders::add(&names[i], &providers[i]), 0);
    auto* view = frame.findChild<ReferencesView*>(QStringLiteral("ReferencesView"));
    ASSERT_NE(view, nullptr);
    const auto importWith = [&](int choice) {
        whenModalShown([choice](QWidget& dialog) {
            dialog.findChild<QComboBox*>(QStringLiteral("Providers"))->setCurrentIndex(choice);
            QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("ImportReferences")), Qt::LeftButton);
    };

    importWith(0);
    auto* popup = frame.findChild<PluginPopup*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("Ostrel Popup Window"));
    EXPECT_EQ(popup->size(), QSize(320, 240));
    EXPECT_EQ(popup->view().getPluginName(), L"tracker");
    EXPECT_TRUE(waitUntil([&] { return popup->view().title() == QStringLiteral("Tracker Page"); }, 30s))
        << popup->view().title().toStdString();
    EXPECT_TRUE(env.messages->shown.empty());

    importWith(1);
    ASSERT_EQ(env.messages->shown.size(), 1U);
    EXPECT_TRUE(
        env.messages->shown.front().starts_with(L"A problem occurred when launching the Reference Provider:\r\n\r\n"))
        << toUtf8(env.messages->shown.front());
    EXPECT_EQ(frame.findChildren<PluginPopup*>().size(), 1);
    popup->close();
    ReferenceProviders::clear();
}

// Plug-ins run only from the user's own folder: one that others may change does not run.
TEST(PluginHost, AFolderOthersMayChangeDoesNotRun)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    const auto plugins = env.folder.path() / "plugins";
    writePluginFile(pluginFolder(plugins, "shared") / "init.js", "ostrel.setVariable('ran', 'shared');\n");
    writePluginFile(pluginFolder(plugins, "mine") / "init.js", "ostrel.setVariable('ranMine', 'yes');\n");
    ::chmod((plugins / "shared").c_str(), 0777);

    OstrelAutomation automation(frame);
    PluginHost host(frame, automation, *env.preferences);
    host.loadPlugins(plugins);
    EXPECT_EQ(variable(frame, L"ran"), L"<none>");
    EXPECT_EQ(variable(frame, L"ranMine"), L"yes");

    // The whole folder open to others: nothing runs.
    frame.document().removeVariable(L"ranMine");
    ::chmod(plugins.c_str(), 0777);
    PluginHost nextHost(frame, automation, *env.preferences);
    nextHost.loadPlugins(plugins);
    EXPECT_EQ(variable(frame, L"ranMine"), L"<none>");
}

// The saved layout keeps a plug-in's view where the user put it: at the next start the plug-in's
// view comes back in that place, listed once in the View menu; the view of a plug-in that is gone
// by then does not come back as an empty bar.
TEST(PluginHostPage, APluginsViewComesBackAtItsSavedPlaceAGoneOnesDoesNot)
{
    FrameEnvironment env;
    const auto plugins = env.folder.path() / "plugins";
    const auto demo = pluginFolder(plugins, "demo");
    writePluginFile(demo / "index.html", "<html><head><title>Demo Page</title></head><body>demo</body></html>");
    writePluginFile(demo / "init.js", "plugin.addView('Demo View', 'demo', 'index.html');\n");
    const auto gone = pluginFolder(plugins, "gone");
    writePluginFile(gone / "index.html", "<html><head><title>Gone Page</title></head><body>gone</body></html>");
    writePluginFile(gone / "init.js", "plugin.addView('Gone View', 'gone', 'index.html');\n");
    const auto barOf = [](QWidget* view) {
        while (view && !qobject_cast<CViewControlBar*>(view))
            view = view->parentWidget();
        return qobject_cast<CViewControlBar*>(view);
    };
    const auto viewOf = [](CMainFrame& frame, const std::wstring& plugin) -> PluginView* {
        for (PluginView* view : frame.findChildren<PluginView*>())
            if (view->getPluginName() == plugin)
                return view;
        return nullptr;
    };
    {
        CMainFrame& frame = *env.frame;
        frame.show();
        OstrelAutomation automation(frame);
        PluginHost host(frame, automation, *env.preferences);
        host.loadPlugins(plugins);
        CViewControlBar* bar = barOf(viewOf(frame, L"demo"));
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(frame.dockWidgetArea(bar), Qt::LeftDockWidgetArea);
        // The user docks it on the right; the program ends.
        frame.addDockWidget(Qt::RightDockWidgetArea, bar);
        frame.saveLayout();
    }
    std::filesystem::remove_all(gone);

    env.makeFrame();
    CMainFrame& frame = *env.frame;
    frame.show();
    OstrelAutomation automation(frame);
    PluginHost host(frame, automation, *env.preferences);
    host.loadPlugins(plugins);
    QCoreApplication::processEvents();

    EXPECT_EQ(frame.findChildren<PluginView*>().size(), 1);
    EXPECT_EQ(viewOf(frame, L"gone"), nullptr);
    PluginView* view = viewOf(frame, L"demo");
    ASSERT_NE(view, nullptr);
    CViewControlBar* bar = barOf(view);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(frame.dockWidgetArea(bar), Qt::RightDockWidgetArea);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Demo View"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(waitUntil([&] { return view->title() == QStringLiteral("Demo Page"); }, 30s))
        << view->title().toStdString();
    int listed = 0;
    for (QAction* action : frame.menuBar()->actions().at(2)->menu()->actions()) {
        listed += action->text() == QStringLiteral("Demo View") ? 1 : 0;
        EXPECT_NE(action->text(), QStringLiteral("Gone View"));
    }
    EXPECT_EQ(listed, 1);
}

namespace {

// What the view's page answers to the expression (its text), or "<none>" when it does not answer.
std::string pageText(PluginView& view, const QString& expression)
{
    std::optional<QString> answer;
    view.page()->runJavaScript(expression, [&answer](const QVariant& value) { answer = value.toString(); });
    if (!waitUntil([&] { return answer.has_value(); }, 30s))
        return "<none>";
    return answer->toStdString();
}

CViewControlBar* barOfView(QWidget* view)
{
    while (view && !qobject_cast<CViewControlBar*>(view))
        view = view->parentWidget();
    return qobject_cast<CViewControlBar*>(view);
}

} // namespace

// A plug-in's view page has "plugin" and "ostrel" before its own scripts run, and its calls
// through them answer as the plug-in's engine's do (writing only in the plug-in's folder); the
// plug-in's buttons run in that page, those of a plug-in without a view in its engine; the bar
// docks in the Script Tree's column and the browser keeps its width in the first window; a page
// from elsewhere shown in the view gets no objects.
TEST(PluginHostPage, APluginsViewPageHasItsObjectsRunsItsCommandsAndDocksBesideTheScriptTree)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show(); // the first window: no saved size
    QCoreApplication::processEvents();
    const int browserWidth = frame.centralWidget()->width();
    const auto plugins = env.folder.path() / "plugins";
    const auto outside = env.folder.path() / "outside.csv";
    const auto probe = pluginFolder(plugins, "probe");
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::magenta);
    ASSERT_TRUE(icon.save(QString::fromStdString((probe / "button.png").string())));
    writePluginFile(probe / "index.html",
        "<html><head><title>Probe</title><script>\n"
        "var seen = typeof plugin + ' ' + typeof ostrel;\n"
        "function runProbe(how) { ostrel.setVariable('probeRan', 'page ' + how); }\n"
        "plugin.getPreference('No Such Preference').then(function (value) {\n"
        "  return ostrel.saveResponseTimes("
            + quoted(outside.string())
            + ").then(function (out) {\n"
              "    return ostrel.saveResponseTimes('times.csv').then(function (own) {\n"
              "      ostrel.setVariable('pageCalls', seen + ' ' + value + ' ' + out + ' ' + own);\n"
              "    });\n"
              "  });\n"
              "});\n"
              "</script></head><body>probe</body></html>");
    writePluginFile(probe / "init.js",
        "function runProbe(how) { ostrel.setVariable('probeRan', 'engine ' + how); }\n"
        "plugin.addView('Probe View', 'probe', 'index.html');\n"
        "plugin.addToolBarButton('probe', 'runProbe(\"button\")', 'button.png', 'Run Probe', '');\n"
        "plugin.addToolBarButton('probe', 'noSuchFunction()', 'button.png', 'Broken Probe', '');\n");
    const auto quiet = pluginFolder(plugins, "quiet");
    ASSERT_TRUE(icon.save(QString::fromStdString((quiet / "button.png").string())));
    writePluginFile(quiet / "init.js",
        "function runQuiet() { ostrel.setVariable('quietRan', 'engine ' + typeof plugin); }\n"
        "plugin.addToolBarButton('quiet', 'runQuiet()', 'button.png', 'Run Quiet', '');\n");

    OstrelAutomation automation(frame);
    PluginHost host(frame, automation, *env.preferences);
    host.loadPlugins(plugins);
    ASSERT_TRUE(env.messages->shown.empty()) << toUtf8(env.messages->shown.front());

    // The page's calls: both objects there from the start, the answers as promises, a file
    // outside the plug-in's folder refused and one inside written.
    EXPECT_TRUE(waitUntil([&] { return variable(frame, L"pageCalls") != L"<none>"; }, 30s));
    EXPECT_EQ(variable(frame, L"pageCalls"), L"object object 0 1 0");
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(probe / "times.csv"));

    // Docked in the Script Tree's column; the browser keeps its width.
    const QList<PluginView*> views = frame.findChildren<PluginView*>();
    ASSERT_EQ(views.size(), 1);
    PluginView& view = *views.front();
    CViewControlBar* bar = barOfView(&view);
    CViewControlBar* treeBar = barOfView(&frame.scriptTree());
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(treeBar, nullptr);
    EXPECT_EQ(frame.dockWidgetArea(bar), frame.dockWidgetArea(treeBar));
    EXPECT_EQ(bar->getPreferredHeight(), 150);
    QCoreApplication::processEvents();
    // The column keeps its width: the plug-in's page takes none of the browser's.
    EXPECT_GE(frame.centralWidget()->width(), browserWidth - 8)
        << "the browser's view went from " << browserWidth << " to " << frame.centralWidget()->width();
    EXPECT_GT(view.width(), 0);

    // The buttons: in the view's page, or in the engine of a plug-in without a view.
    const auto buttonOf = [&](const QString& tip) -> QAction* {
        for (QAction* action : frame.findChild<QToolBar*>(QStringLiteral("MainToolBar"))->actions())
            if (action->toolTip() == tip)
                return action;
        return nullptr;
    };
    for (const QString& tip :
        { QStringLiteral("Run Probe"), QStringLiteral("Broken Probe"), QStringLiteral("Run Quiet") })
        ASSERT_NE(buttonOf(tip), nullptr) << tip.toStdString();
    buttonOf(QStringLiteral("Broken Probe"))->trigger(); // logged; the next ones still run
    buttonOf(QStringLiteral("Run Probe"))->trigger();
    EXPECT_TRUE(waitUntil([&] { return variable(frame, L"probeRan") != L"<none>"; }, 30s));
    EXPECT_EQ(variable(frame, L"probeRan"), L"page button");
    buttonOf(QStringLiteral("Run Quiet"))->trigger();
    EXPECT_EQ(variable(frame, L"quietRan"), L"engine object");

    // The page has them; the view goes to no page from elsewhere, which would have them too.
    EXPECT_EQ(pageText(view, QStringLiteral("typeof plugin + ' ' + typeof ostrel")), "object object");
    const QUrl page = view.url();
    view.load(QUrl(QStringLiteral("http://127.0.0.1:%1/html").arg(HttpFixtureServer::httpbin().port())));
    EXPECT_EQ(pageText(view, QStringLiteral("location.href = 'file:///etc/hostname'; 'asked'")), "asked");
    EXPECT_TRUE(staysFor(1000ms, [&] { return view.url() == page; })) << view.url().toString().toStdString();
    EXPECT_EQ(pageText(view, QStringLiteral("document.title + ' ' + typeof plugin")), "Probe object");
}

// A plug-in runs and shows its own files only: a start script that is a link (to a file of its
// folder or one elsewhere) does not run and is reported; a view page, tool script or icon that
// is a link out of the folder is refused.
TEST(PluginHost, AStartScriptThatIsALinkDoesNotRunAndLinksOutOfTheFolderAreRefused)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    const auto plugins = env.folder.path() / "plugins";
    const auto elsewhere = env.folder.path() / "elsewhere";
    writePluginFile(elsewhere / "init.js", "ostrel.setVariable('ranElsewhere', 'yes');\n");
    writePluginFile(elsewhere / "page.html", "<html><body>not the plugin's</body></html>");
    writePluginFile(elsewhere / "tool.js", "var tool = 1;\n");
    const auto outward = pluginFolder(plugins, "outward");
    std::filesystem::create_symlink(elsewhere / "init.js", outward / "init.js");
    const auto inward = pluginFolder(plugins, "inward");
    writePluginFile(inward / "real.js", "ostrel.setVariable('ranInward', 'yes');\n");
    std::filesystem::create_symlink(inward / "real.js", inward / "init.js");
    const auto mine = pluginFolder(plugins, "mine");
    std::filesystem::create_symlink(elsewhere / "page.html", mine / "page.html");
    std::filesystem::create_symlink(elsewhere / "tool.js", mine / "tool.js");
    std::filesystem::create_symlink(elsewhere, mine / "linked");
    writePluginFile(mine / "own.js", "var own = 1;\n");
    writePluginFile(mine / "init.js",
        "ostrel.setVariable('ranMine', 'yes');\n"
        "ostrel.setVariable('linkedView', String(plugin.addView('Linked', 'mine', 'page.html')));\n"
        "ostrel.setVariable('linkedFolderView', String(plugin.addView('Linked', 'mine', 'linked/page.html')));\n"
        "ostrel.setVariable('linkedTool', String(plugin.addTool('mine', 'Linked', 'tool.js', '')));\n"
        "ostrel.setVariable('ownTool', String(plugin.addTool('mine', 'Own', 'own.js', '')));\n");

    OstrelAutomation automation(frame);
    PluginHost host(frame, automation, *env.preferences);
    host.loadPlugins(plugins);

    EXPECT_EQ(variable(frame, L"ranElsewhere"), L"<none>");
    EXPECT_EQ(variable(frame, L"ranInward"), L"<none>");
    ASSERT_EQ(env.messages->shown.size(), 1U);
    const std::wstring& message = env.messages->shown.front();
    EXPECT_TRUE(message.starts_with(PluginHost::PROBLEMS)) << toUtf8(message);
    for (const auto& link : { outward / "init.js", inward / "init.js" })
        EXPECT_NE(message.find(link.wstring() + L" was not run: it is a link"), std::wstring::npos) << toUtf8(message);

    EXPECT_EQ(variable(frame, L"ranMine"), L"yes");
    EXPECT_EQ(variable(frame, L"linkedView"), L"-1");
    EXPECT_EQ(variable(frame, L"linkedFolderView"), L"-1");
    EXPECT_EQ(variable(frame, L"linkedTool"), L"1");
    EXPECT_EQ(variable(frame, L"ownTool"), L"0");
    EXPECT_TRUE(frame.findChildren<PluginView*>().isEmpty());
}

// A plug-in writes files in its own folder only: "saveResponseTimes" and "save" refuse a file
// outside it (named directly, through "..", or through a link inside the folder that leads out)
// and write one inside it (a relative name is in the folder); the program's own automation
// object, which other programs call, still writes where its caller says.
TEST(PluginHost, APluginWritesFilesInItsOwnFolderOnly)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    const auto plugins = env.folder.path() / "plugins";
    const auto elsewhere = env.folder.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const auto writer = pluginFolder(plugins, "writer");
    std::filesystem::create_symlink(elsewhere, writer / "linked");
    std::filesystem::create_directories(writer / "out");
    struct Case {
        std::string call;
        std::string path;
        std::string expected;
        std::filesystem::path file;
    };
    const std::vector<Case> cases = {
        { "saveResponseTimes", (elsewhere / "direct.csv").string(), "1", elsewhere / "direct.csv" },
        { "saveResponseTimes", "../../elsewhere/up.csv", "1", elsewhere / "up.csv" },
        { "saveResponseTimes", (writer / "../../elsewhere/dots.csv").string(), "1", elsewhere / "dots.csv" },
        { "saveResponseTimes", "linked/link.csv", "1", elsewhere / "link.csv" },
        { "saveResponseTimes", "", "1", {} },
        { "saveResponseTimes", "times.csv", "0", writer / "times.csv" },
        { "saveResponseTimes", (writer / "out" / "full.csv").string(), "0", writer / "out" / "full.csv" },
        { "save", (elsewhere / "script.xml").string(), "false", elsewhere / "script.xml" },
        { "save", "script.xml", "true", writer / "script.xml" },
    };
    std::string init;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string extra = cases[i].call == "save" ? "'OstrelXml', " : "";
        const std::string trailing = cases[i].call == "save" ? ", ''" : "";
        init += "ostrel.setVariable('case" + std::to_string(i) + "', String(ostrel." + cases[i].call + "(" + extra
            + quoted(cases[i].path) + trailing + ")));\n";
    }
    writePluginFile(writer / "init.js", init);

    OstrelAutomation automation(frame);
    PluginHost host(frame, automation, *env.preferences);
    host.loadPlugins(plugins);
    ASSERT_TRUE(env.messages->shown.empty()) << toUtf8(env.messages->shown.front());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::wstring name = L"case" + std::to_wstring(i);
        EXPECT_EQ(toUtf8(variable(frame, name.c_str())), cases[i].expected) << cases[i].call << " " << cases[i].path;
        if (!cases[i].file.empty()) {
            EXPECT_EQ(std::filesystem::exists(cases[i].file), cases[i].expected == "0" || cases[i].expected == "true")
                << cases[i].call << " " << cases[i].path;
        }
    }

    // The program's own object writes where its caller says.
    EXPECT_EQ(automation.saveResponseTimes(QString::fromStdString((elsewhere / "caller.csv").string())), 0U);
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "caller.csv"));
}
