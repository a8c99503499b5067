// Keystroke items played by the main window: keys without a window caption type into the field
// the view's page has focused, in a window shown offscreen and in a real X11 window (the test runs
// itself again on an X server of its own). There, a play the tester attends types into the window
// that has the focus, and an unattended one into its own view, never into another window. Keys the
// program's own window would receive go to the page, never into the script tree or address bar.
#include "tests/ui/support/ProgramWait.h"
#include "ui/browser/CBrowserView.h"
#include "ui/browser/BrowserBarDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/MainFrame.h"
#include "ui/toolkit/CUrlCombo.h"
#include "ui/tree/ScriptTreeView.h"

#include "app/items/checks/Timer.h"
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "base/Text.h"
#include "core/browser/KeysItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* VIEW_KEYS_ON_X = "OSTREL_VIEW_KEYS_ON_X";

// Runs the current test again in a child on a private X server with Qt's xcb platform, which must
// pass there.
void runKeysTestOnPrivateX()
{
    // An X server of the test's own (no TCP), on the display it picks.
    QProcess server;
    server.setProgram(QStringLiteral("Xvfb"));
    server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
        QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    server.start();
    ASSERT_TRUE(server.waitForStarted(10000) && waitUntil([&] { return server.canReadLine(); }, 10s))
        << "Xvfb did not start";
    const QString display = QStringLiteral(":") + QString::fromLatin1(server.readLine().trimmed());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(VIEW_KEYS_ON_X), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromLatin1(test.test_suite_name()), QString::fromLatin1(test.name()));
    child.start(QString::fromStdString(std::filesystem::canonical("/proc/self/exe").string()), { filter });
    const bool ended = waitForProgramEnd(child, 180s, "the test on the X server");
    const QByteArray output = child.readAll();
    server.terminate();
    server.waitForFinished(scaledMs(5000));
    ASSERT_TRUE(ended) << "the run on the X server did not end";
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

bool keysOnX() { return std::getenv(VIEW_KEYS_ON_X) != nullptr; }

// A page whose field takes the focus as it loads, served on loopback, and a script of one step:
// the request that loads it, then a keystroke item typing "hello" with no window caption.
class KeysItemScript {
public:
    KeysItemScript()
    {
        std::ofstream(m_folder.file("field.html"))
            << "<html><body><p>type here</p><input id='field' autofocus></body></html>";
        m_site = std::make_unique<HttpFixtureServer>(HttpFixtureServer::Kind::StaticFiles, m_folder.path());
        m_document.file().onNewDocument();
        m_document.file().resetDocument();
        ScriptItem& step = *m_document.getRoot().addItem(std::make_unique<Step>(&m_document, L"Step 1"));
        auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&m_document)));
        const std::string url = m_site->url("/field.html");
        request.setProtocol(L"http");
        request.setHost(fromUtf8(url.substr(7, url.find('/', 7) - 7)));
        request.setPath(L"/field.html");
        request.setTargetWindow(L":0");
        request.setQuiescenceTimeMs(200);
        auto& keys = static_cast<KeysItem&>(*step.addItem(std::make_unique<KeysItem>(&m_document)));
        keys.setKeys(L"hello");
    }
    void open(CMainFrame& frame)
    {
        const std::filesystem::path file = m_folder.file("keys.ox");
        ASSERT_TRUE(m_document.file().onSaveDocument(file.wstring()));
        ASSERT_TRUE(frame.openDocument(file.wstring()));
    }

private:
    TempDir m_folder;
    std::unique_ptr<HttpFixtureServer> m_site;
    COstrelDoc m_document;
};

void playKeysScript(CMainFrame& frame)
{
    frame.runCommand(commands::PLAY_ALL);
    ASSERT_TRUE(waitUntil([&] { return !frame.document().getEngine().isPlaying(); }, 60s)) << "play did not end";
}

std::wstring keysFieldText(CBrowserView& view)
{
    return view.evaluateText({}, L"document.getElementById('field').value").value_or(L"<no field>");
}

void showKeysWindowActive(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }, 10s)) << "never active";
}

// The page with the autofocused field, and a script of one step that holds no request: the
// keystroke item typing "hello" with no window caption, then a pause (which keeps play going
// while a background sender types).
class KeysOnlyScript {
public:
    KeysOnlyScript()
    {
        std::ofstream(m_folder.file("field.html"))
            << "<html><body><p>type here</p><input id='field' autofocus></body></html>";
        m_site = std::make_unique<HttpFixtureServer>(HttpFixtureServer::Kind::StaticFiles, m_folder.path());
        m_document.file().onNewDocument();
        m_document.file().resetDocument();
        ScriptItem& step = *m_document.getRoot().addItem(std::make_unique<Step>(&m_document, L"Step 1"));
        auto& keys = static_cast<KeysItem&>(*step.addItem(std::make_unique<KeysItem>(&m_document)));
        keys.setKeys(L"hello");
        auto& pause = static_cast<Timer&>(*step.addItem(std::make_unique<Timer>(&m_document)));
        pause.setWaitMs(L"1500");
    }
    [[nodiscard]] std::string url() const { return m_site->url("/field.html"); }
    void open(CMainFrame& frame)
    {
        const std::filesystem::path file = m_folder.file("keys-only.ox");
        ASSERT_TRUE(m_document.file().onSaveDocument(file.wstring()));
        ASSERT_TRUE(frame.openDocument(file.wstring()));
    }

private:
    TempDir m_folder;
    std::unique_ptr<HttpFixtureServer> m_site;
    COstrelDoc m_document;
};

KeysItem* keysItemOf(ScriptItem& item)
{
    if (auto* keys = dynamic_cast<KeysItem*>(&item))
        return keys;
    for (const auto& child : item.getSubItems())
        if (KeysItem* keys = keysItemOf(*child))
            return keys;
    return nullptr;
}

// The tester opens the page: its address typed into the bar, then Enter. The page is loaded anew
// (its field empty) when this returns.
void openPageFromTheBar(CMainFrame& frame, const std::string& url)
{
    CBrowserView& view = frame.browserView();
    static_cast<void>(view.evaluate({}, L"window.oldPage = true"));
    QLineEdit& address = *frame.browserBar().getCombo().lineEdit();
    address.setFocus();
    address.clear();
    QTest::keyClicks(&address, QString::fromStdString(url));
    // Enter goes where the keyboard would take it: to the addresses typed before, when they are
    // offered, which close and hand it on to the bar.
    QWidget* offered = frame.browserBar().getCombo().getCompleter()->popup();
    QTest::keyClick(offered->isVisible() ? offered : &address, Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] {
            return view.evaluateText({},
                       L"String(!window.oldPage && document.readyState === 'complete' "
                       L"&& document.activeElement === document.getElementById('field'))")
                == L"true";
        },
        30s))
        << "the page did not load";
    // Offered again as the bar takes the page's address: the tester's next click closes them.
    if (offered->isVisible())
        offered->hide();
}

} // namespace

OSTREL_TEST_LABEL(ViewKeysItem, browser);

// As a tester works: the page opened from the address bar before play, and a script without a
// request (the keystroke item alone, then a pause) played by Ctrl+F5 from wherever the keyboard is:
// the script tree, the address bar, the script tree floated out of the window. The keys reach the
// page's focused field, at once or from a background sender, and never the tree or the address bar.
TEST(ViewKeysItem, KeysPlayedOnAPageOpenedBeforePlayTypeIntoItsFieldNeverIntoTheTreeOrAddressBar)
{
    enum class Keyboard { Tree, AddressBar, FloatingTree };
    struct Case {
        const char* name;
        bool background;
        Keyboard keyboard;
    };
    const Case cases[] = {
        { "at once, from the tree", false, Keyboard::Tree },
        { "at once, from the address bar", false, Keyboard::AddressBar },
        { "at once, from the tree floated out of the window", false, Keyboard::FloatingTree },
        { "in the background, from the tree", true, Keyboard::Tree },
        { "in the background, from the address bar", true, Keyboard::AddressBar },
        { "in the background, from the tree floated out of the window", true, Keyboard::FloatingTree },
    };
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.setGeometry(0, 0, 1000, 700);
    showKeysWindowActive(frame);
    KeysOnlyScript script;
    script.open(frame);
    if (frame.document().getEngine().isRecording())
        frame.runCommand(commands::RECORD);
    KeysItem* keys = keysItemOf(frame.document().getRoot());
    ASSERT_NE(keys, nullptr);
    QDockWidget* treeBar = nullptr;
    for (QWidget* widget = &frame.scriptTree(); widget && !treeBar; widget = widget->parentWidget())
        treeBar = qobject_cast<QDockWidget*>(widget);
    ASSERT_NE(treeBar, nullptr);
    QLineEdit& address = *frame.browserBar().getCombo().lineEdit();
    const std::string url = script.url();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keys->setRunInBackground(c.background);
        // Each row plays the script from its start, as after Rewind (Ctrl+Shift+Left).
        frame.runCommand(commands::REWIND);
        openPageFromTheBar(frame, url);
        showKeysWindowActive(frame);
        if (c.keyboard == Keyboard::FloatingTree) {
            treeBar->setFloating(true);
            treeBar->move(1050, 0);
            showKeysWindowActive(*treeBar);
        }
        if (c.keyboard == Keyboard::AddressBar)
            address.setFocus();
        else
            frame.scriptTree().setFocus();
        // The bar's field hands the keyboard to the bar.
        QWidget& keyboard = c.keyboard == Keyboard::AddressBar ? static_cast<QWidget&>(frame.browserBar().getCombo())
                                                               : frame.scriptTree();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &keyboard; }, 10s))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus")
            << " active "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        const QString addressBefore = address.text();

        QTest::keyClick(&keyboard, Qt::Key_F5, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return frame.document().getEngine().isPlaying(); }, 10s)) << "play did not start";
        ASSERT_TRUE(waitUntil([&] { return !frame.document().getEngine().isPlaying(); }, 60s)) << "play did not end";
        // Keys typed on the desktop arrive through the X server: give them the time to.
        QTest::qWait(300);
        EXPECT_EQ(keysFieldText(frame.browserView()), L"hello")
            << "on " << QGuiApplication::platformName().toStdString();
        EXPECT_EQ(address.text().toStdString(), addressBefore.toStdString());
        EXPECT_FALSE(keys->isSendingInBackground());

        if (c.keyboard == Keyboard::FloatingTree) {
            treeBar->setFloating(false);
            showKeysWindowActive(frame);
        }
    }
    EXPECT_TRUE(env.messages->shown.empty());
    if (!keysOnX())
        runKeysTestOnPrivateX();
}

// The tester plays from the script tree (the tree has the keyboard, the view's window is the
// active one): the page's field gets the keys.
TEST(ViewKeysItem, KeysWithoutACaptionTypeIntoTheFieldOfThePageTheViewShows)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.resize(1000, 700);
    showKeysWindowActive(frame);
    KeysItemScript script;
    script.open(frame);
    frame.scriptTree().setFocus();
    playKeysScript(frame);
    EXPECT_EQ(keysFieldText(frame.browserView()), L"hello") << "on " << QGuiApplication::platformName().toStdString();
    EXPECT_TRUE(env.messages->shown.empty());
    if (!keysOnX())
        runKeysTestOnPrivateX();
}

// On a real display, with another window of the desktop holding the focus: a play the tester
// attends types where the focus is, as the tester would; an unattended run types into its own
// view and nothing reaches the other window.
TEST(ViewKeysItem, AnUnattendedRunTypesIntoItsOwnViewNeverIntoTheWindowThatHasTheFocus)
{
    if (!keysOnX()) {
        runKeysTestOnPrivateX();
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    struct Case {
        const char* name;
        bool unattended;
        std::wstring inPage;
        QString inOtherWindow;
    };
    const Case cases[] = {
        { "attended", false, L"", QStringLiteral("hello") },
        { "unattended", true, L"hello", QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameEnvironment env;
        CMainFrame& frame = *env.frame;
        frame.setGeometry(0, 0, 900, 600);
        showKeysWindowActive(frame);
        KeysItemScript script;
        script.open(frame);
        QLineEdit other;
        other.setWindowTitle(QStringLiteral("Another program"));
        other.setGeometry(300, 300, 200, 40);
        showKeysWindowActive(other);
        other.setFocus();
        frame.document().getEngine().setSilent(c.unattended);
        playKeysScript(frame);
        frame.document().getEngine().setSilent(false);
        EXPECT_EQ(keysFieldText(frame.browserView()), c.inPage);
        // Keys typed on the desktop arrive through the X server: give them the time to.
        if (!c.inOtherWindow.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] { return other.text() == c.inOtherWindow; }, 5s)) << other.text().toStdString();
        }
        QTest::qWait(300);
        EXPECT_EQ(other.text(), c.inOtherWindow);
    }
}
