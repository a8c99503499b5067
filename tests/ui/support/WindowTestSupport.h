#pragma once
// What the main window's tests share, in the test programs of the window's rooms (shell, toolbox,
// inspector, automation, plug-ins): the program's application object, a frame over settings in a
// private folder, waits on conditions with a deadline, and scripts made by our own writer. Such a
// program compiles tests/ui/support/WindowTestEnvironment.cpp in (ostrel_window_test_program).

#include "tests/support/TestBounds.h"
#include "app/items/http/Request.h"
#include "base/GenericException.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/Preferences.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscFolders.h"
#include "core/model/MiscUtils.h"
#include "platform/settings/Settings.h"
#include "ui/browser/BrowserBarDlg.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/MainFrame.h"
#include "ui/toolkit/CUrlCombo.h"
#include "ui/shell/OstrelApplication.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

namespace ostrel::test {

// How long a test waits for a page of a loopback site to load and show.
inline constexpr std::chrono::seconds PAGE_DEADLINE { 30 };
// How long a test waits for a script to play in the view.
inline constexpr std::chrono::seconds PLAY_DEADLINE { 60 };

// The children of `parent` that are `Item`s (const Item for a const look), in order.
template <typename Item> std::vector<Item*> itemsOf(const ScriptItem& parent)
{
    std::vector<Item*> found;
    for (const auto& child : parent.getSubItems())
        if (auto* item = dynamic_cast<Item*>(child.get()))
            found.push_back(item);
    return found;
}

// The one application of this program. WindowTestEnvironment ends it inside the test run: the
// main window holds a Qt WebEngine view, and WebEngine crashes when its application ends after
// main has returned.
inline std::unique_ptr<OstrelApplication>& applicationHolder()
{
    static std::unique_ptr<OstrelApplication> app;
    return app;
}

inline OstrelApplication& application()
{
    static int argc = 1;
    static char name[] = "ostrel_window_test";
    static char* argv[] = { name, nullptr };
    std::unique_ptr<OstrelApplication>& app = applicationHolder();
    if (!app)
        app = std::make_unique<OstrelApplication>(argc, argv);
    return *app;
}

// Processes events until the condition holds; false when the deadline (scaled to where the test
// runs: tests/support/TestBounds.h) passed first.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    const std::chrono::milliseconds bound = scaled(deadline);
    while (!condition()) {
        if (timer.elapsed() > bound.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs `inside` on the modal dialog a command opens, once it is shown.
inline void whenModalShown(const std::function<void(QWidget&)>& inside)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [inside, poll] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            inside(*modal);
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

// Keeps the messages instead of showing them.
class MessageLog : public MessagePresenter {
public:
    std::vector<std::wstring> shown;
    int show(const std::wstring& text, unsigned long) override
    {
        shown.push_back(text);
        return IDOK;
    }
};

// Settings in a private folder, the preference store over them, and a frame made on demand.
class FrameEnvironment {
public:
    FrameEnvironment()
    {
        static_cast<void>(application());
        // The stylesheets of reports and exports, where the program finds them.
        MiscUtils::setInstallDirectory(std::filesystem::path(OSTREL_PROGRAM).parent_path().wstring());
        messages = std::make_shared<MessageLog>();
        MiscUtils::setMessagePresenter(messages);
        makeFrame();
    }
    ~FrameEnvironment()
    {
        frame.reset();
        preferences.reset();
        settings.reset();
        MiscUtils::setMessagePresenter(nullptr);
    }

    // A new frame (and store) over the same settings file, as the next start of the program.
    void makeFrame()
    {
        frame.reset();
        preferences.reset();
        settings.reset();
        settings = std::make_unique<settings::Settings>(folder.file("Ostrel.ini"));
        preferences = std::make_unique<Preferences>(*settings);
        preferences->load();
        frame = std::make_unique<CMainFrame>(*settings, *preferences);
        frame->setDiscardQuestion([] { return true; });
        frame->setFileChooser([this](CMainFrame::FileDialogKind, const QString&, const std::wstring&, const QString&) {
            return chosenFile;
        });
    }

    TempDir folder;
    std::shared_ptr<MessageLog> messages;
    std::unique_ptr<settings::Settings> settings;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CMainFrame> frame;
    std::optional<std::wstring> chosenFile;
};

// A script of one step holding `count` requests for the path on the host, saved as .ox. A quiet
// time above 0 is each request's own (the time its page must be quiet before it completes); the
// mode is the requests' execution mode (Request::MODE_XHR: sent as XMLHttpRequests).
inline std::filesystem::path writeRequestScript(const std::filesystem::path& file, const std::wstring& host,
    const std::wstring& path, int count, std::int32_t quietMs = 0, std::int32_t mode = Request::MODE_WINDOW)
{
    COstrelDoc document;
    document.file().onNewDocument();
    document.file().resetDocument();
    auto& step = static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, L"Step 1")));
    for (int i = 0; i < count; ++i) {
        auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
        request.setProtocol(L"http");
        request.setHost(host);
        request.setPath(path);
        if (quietMs > 0)
            request.setQuiescenceTimeMs(quietMs);
        request.setExecutionMode(mode);
    }
    if (!document.file().onSaveDocument(file.wstring()))
        throw std::runtime_error("the test script could not be written");
    return file;
}

// The tester types the address into the address bar and presses Enter.
inline void browseTo(CMainFrame& frame, const std::string& url)
{
    QLineEdit& address = *frame.browserBar().getCombo().lineEdit();
    address.clear();
    QTest::keyClicks(&address, QString::fromStdString(url));
    QTest::keyClick(&address, Qt::Key_Return);
}

// Whether the view's page shows the text; false while a page is still replacing another.
inline bool pageShows(CBrowserView& view, const std::wstring& text)
{
    try {
        return view.evaluateText({}, L"document.body ? document.body.innerText : ''").value_or(L"").find(text)
            != std::wstring::npos;
    } catch (const GenericException&) {
        return false;
    }
}

// The text the view's page shows (its body's inner text).
inline std::string pageText(CBrowserView& view)
{
    return nlohmann::json::parse(view.evaluate({}, L"document.body ? document.body.innerText : ''")).get<std::string>();
}

} // namespace ostrel::test
