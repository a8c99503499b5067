#pragma once
// The embedded browser the tester sees: a Qt WebEngine view with a DevTools session attached to
// its page, as a Browser. Qt gives the widget, the page's dialogs, new windows and downloads;
// the session (through the page code the off-screen engine uses too) gives frames, per-frame
// script, element handles, capture, navigation with a body and screenshots. The view follows each
// browse to "complete and quiet" on its own 300 ms tick (by the rules of the BrowseTracker it
// shares with the off-screen engine), answers every alert, confirm and prompt of its page itself,
// and opens the page's new windows as popup views registered in the document's browser list while
// they live.
//
// Threads: the GUI thread only. A call that needs an answer from the page waits for it in a
// nested event loop with a deadline; the tick stays out of the view meanwhile (isInCall).

#include <QTimer>
#include <QWidget>

// moc cannot read the standard library's concepts that these bring in; it needs none of them.
#ifndef Q_MOC_RUN
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseTracker.h"
#include "core/browser/Browser.h"
#include "core/browser/MultipartRebuild.h"
#include "core/browser/NetworkCapture.h"
#include "core/browser/PageEventHook.h"
#include "ui/browser/PageDialog.h"
#include "ui/browser/ViewKeys.h"

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>
#endif

class QWebEngineView;
class QWebEngineDownloadRequest;

namespace log4cpp {
class Category;
}
namespace ostrel::devtools {
class Connection;
}

namespace ostrel {

class CDocHostSite;
class DevToolsPage;
class DocHostView;
class ViewAutomation;
class ViewPage;
class XhrSupport;
struct ScriptError;

class CBrowserView : public QWidget, public Browser {
    Q_OBJECT
public:
    static constexpr int TICK_MS = 300;
    static constexpr int EVENT_POLL_MS = 20;
    static constexpr long DEFAULT_QUIESCENCE_MS = BrowseTracker::DEFAULT_QUIESCENCE_MS;
    // The target that opens a new window without a name.
    static constexpr const wchar_t* NEW_WINDOW_TARGET = L"_blank";
    static const wchar_t* const SCRIPTING_ERROR_CATEGORY; // "Scripting Error"
    static constexpr int SCRIPTING_ERROR_NUMBER = 1;

    // Shows a page's message box and returns the answer; runs on the GUI thread inside the page's
    // call (a nested loop, when it shows a dialog). Without one, alerts are accepted and confirms
    // and prompts cancelled, unseen.
    using DialogPresenter = std::function<PageDialogAnswer(const PageDialog& dialog)>;
    // The quiet time the playing item asks for, in ms.
    using QuiescenceSource = BrowseTracker::QuiescenceSource;
    // Asks the user for the files of a file input of the page (one, or several when `multiple`);
    // none when the user cancelled. Runs on the GUI thread inside the page's request.
    using FileChooser
        = std::function<std::vector<std::wstring>(bool multiple, const std::vector<std::wstring>& acceptedTypes)>;

    // The program's own view (not a popup). Opens the DevTools endpoint when it is the first
    // WebEngine object; attaches its session once the page is up (attach() forces it).
    explicit CBrowserView(QWidget* parent = nullptr);
    ~CBrowserView() override;

    // --- Browser ---
    void navigate(const NavigationRequest& request) override;
    // Sends the request with the page's cookies on a thread of its own and returns at once (only
    // the cookies are asked of the page); getXHRResult is null until the reply has arrived.
    void xhr(const std::wstring& url, const std::vector<std::uint8_t>& body) override;
    [[nodiscard]] std::unique_ptr<Response> getXHRResult() override;
    [[nodiscard]] std::wstring getCurrentLocation() override;
    void sleep(long milliseconds) override;
    [[nodiscard]] bool checkCompleteState() override;
    void resetState() override;
    [[nodiscard]] std::shared_ptr<BrowserElements> getBrowserElements() override;
    [[nodiscard]] FrameTree getFrames() override;
    [[nodiscard]] std::optional<FrameId> getTopFrame() override;
    [[nodiscard]] std::vector<std::uint8_t> getFrameSource(const FrameId& frame) override;
    [[nodiscard]] std::shared_ptr<Link> resolveLink(const std::wstring& text) override;
    void executeScript(const std::wstring& script, const FrameId& frame = {}) override;
    [[nodiscard]] std::shared_ptr<OperationResult> executeScriptCommand(
        const std::wstring& script, const FrameId& frame = {}) override;
    [[nodiscard]] std::string evaluate(const FrameId& frame, const std::wstring& expression) override;
    [[nodiscard]] std::optional<ElementHandle> evaluateElement(
        const FrameId& frame, const std::wstring& expression) override;
    std::string callOnElement(
        const ElementHandle& element, const std::wstring& function, const std::string& argumentsJson) override;
    void clickElement(const ElementHandle& element) override;
    [[nodiscard]] std::optional<ElementHandle> elementFromPoint(int x, int y) override;
    void close() override;
    unsigned message(const std::wstring& text, const std::wstring& caption) override;
    [[nodiscard]] WindowAnswer matchWindowName(const std::wstring& name) override;
    // The name of the page's window (window.name); throws GenericException when the page cannot
    // be read.
    [[nodiscard]] std::wstring getWindowName();
    [[nodiscard]] WindowAnswer isPopup() override { return m_openedByPage ? WindowAnswer::Yes : WindowAnswer::No; }
    void AddMessageBoxResponse(long id) override { m_expectedMessageBoxes.insert(id); }
    void RemoveMessageBoxResponse(long id) override { m_expectedMessageBoxes.erase(id); }
    [[nodiscard]] std::vector<std::uint8_t> captureScreenshot(ScreenshotArea area) override;
    void clearCookies() override;
    [[nodiscard]] std::vector<BrowserCookie> getCookies(const std::wstring& url = {}) override;
    [[nodiscard]] std::optional<PageRequestCounts> getRequestCounts() override;
    // Binds the view to its document: the page's script errors become the browse's entries, and
    // the view's popups register in the document's browser list.
    void setDocument(ScriptDocument* document) override;
    [[nodiscard]] ScriptDocument* getDocument() override { return m_document; }
    void passivate() override { }

    // --- the view's own ---
    // Attaches the DevTools session now, waiting (in a nested loop) for the page to be listed.
    // Throws devtools::DevToolsError when it cannot.
    void attach();
    [[nodiscard]] bool isAttached() const { return m_devtools != nullptr; }
    // True while a call waits for the page: the program's tick must then leave the engine alone.
    [[nodiscard]] bool isInCall() const { return m_inBrowserCall > 0; }
    // Ends the wait of the call in progress at once: it throws GenericException instead of
    // waiting on for the page (the answer, should it come, is dropped). For Stop, which must not
    // wait out a page that is slow to answer. Nothing when no call waits.
    void abandonCall();
    [[nodiscard]] bool isShowingMessageBox() const { return m_showingMessageBox; }
    [[nodiscard]] std::shared_ptr<BrowseContext> getBrowseContext() const { return m_tracker.context(); }
    void setQuiescenceSource(QuiescenceSource source) { m_tracker.setQuiescenceSource(std::move(source)); }
    void setDialogPresenter(DialogPresenter presenter) { m_dialogPresenter = std::move(presenter); }
    // Replaces the file dialog the page's file inputs open (a QFileDialog without one).
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
    // The files the user chose in this view's file dialogs, by the name of the file input they were
    // chosen for; the latest choice per input. Only these are ever read for an upload.
    [[nodiscard]] const ChosenFiles& getChosenFiles() const { return m_chosenFiles; }
    [[nodiscard]] QWebEngineView* webView() const { return m_web; }
    // Gives the view a host site serving `host` (which must outlive the view), in place of a
    // former one. From then on the site answers the page's certificate errors, turns its script
    // errors into the browse's entries (the view adds none of its own) and is offered each
    // download first: downloadRequested tells only of those it leaves to the view.
    CDocHostSite& installHostSite(DocHostView& host);
    [[nodiscard]] CDocHostSite* hostSite() const { return m_site.get(); }
    // The popup views this view's page opened that are still open.
    [[nodiscard]] std::vector<CBrowserView*> getPopups() const;
    // For a popup: takes ownership of the top-level window it is shown in (its frame, which must
    // already hold the view as its Qt child). The popup is the window's only owner: it leaves the
    // window before deleting it, so the window never deletes the view, and the popup's opener
    // (which owns the popup) ends both at once. Closing the popup hides the window.
    void adoptWindow(std::unique_ptr<QWidget> window);
    [[nodiscard]] QWidget* popupWindow() const { return m_window.get(); }
    // Asks the page whether it may close (its unload prompt); when it agrees, the popup closes as
    // for the page's own window.close(). Nothing happens when it declines.
    void requestClose();
    // Script errors and message-box texts of the current browse (cleared by resetState).
    [[nodiscard]] const std::vector<std::wstring>& getScriptErrors() const { return m_scriptErrors; }
    [[nodiscard]] const std::vector<std::wstring>& getMessageBoxes() const { return m_messageBoxes; }
    // The records this view's page captured, oldest first.
    [[nodiscard]] const RequestInfo::List& getRecords() const;
    // The tick's work: deliver the page's events and complete a quiet browse, once no other view
    // of the document is still loading. Does nothing while a call waits for the page or the page
    // shows a message box.
    void tick();

    // A "Scripting Error" of the page (message " : line " line " char " column), for the document
    // host site; fires on the GUI thread.
    boost::signals2::signal<void(const std::wstring& text)> scriptErrorSignal;
    // While recording: the tester clicked an element of the page that can be identified; it is the
    // context's event now. Fires on the GUI thread.
    boost::signals2::signal<void(std::shared_ptr<BrowseContext> context)> passiveNavigationSignal;
    // A request of the page was captured: its frame, Chromium's resource type ("Document",
    // "XHR", "Fetch", ...) and its record; the finished signal fires once the body is in the
    // record. Both fire on the GUI thread; what records a session from the view connects here.
    boost::signals2::signal<void(const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record)>
        requestStartedSignal;
    boost::signals2::signal<void(const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record)>
        requestFinishedSignal;
    // While recording: a report of the page hooks of a frame (its forms, a mouse event, a
    // "javascript:" link), before the view's own handling of it. Fires on the GUI thread.
    boost::signals2::signal<void(const FrameId& frame, const PageEventReport& report)> pageReportSignal;
    // A popup's session is attached: the page its window opened with was requested unseen before
    // (the view follows it as a browse from here on). Fires on the GUI thread.
    boost::signals2::signal<void()> windowAttachedSignal;

    // Used by the view's page; not for other callers.
    [[nodiscard]] PageDialogAnswer answerDialog(const PageDialog& dialog);
    [[nodiscard]] ViewPage* openPopup();
    void onCloseRequested();
    [[nodiscard]] std::vector<std::wstring> chooseFiles(bool multiple, const std::vector<std::wstring>& acceptedTypes);

    static log4cpp::Category& log;

Q_SIGNALS:
    // A download the page started, for the download manager, which decides where it goes (or
    // cancels it). Nothing is saved or opened without it.
    void downloadRequested(QWebEngineDownloadRequest* download);
    // A popup view opened by the page (already registered); the host gives it a window.
    void popupOpened(ostrel::CBrowserView* popup);
    // One of the program's keys was pressed in the view (and kept from the page); the host runs
    // the command.
    void keyCommandPressed(ostrel::ViewKeyCommand command);
    // The page's server gave a certificate that failed its checks; the load was refused.
    void certificateErrorRefused(const QUrl& url, const QString& description);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PopupTag { };
    CBrowserView(PopupTag, CBrowserView& opener);
    class CallGuard;

    void setUp();
    void attachWhenIdle();
    // The pump of every wait on the page: Qt's events flow, and an abandoned call ends.
    void pumpWhileWaiting();
    void leaveCall();
    [[nodiscard]] DevToolsPage& page();
    void onDocumentLoaded(const FrameId& frame);
    // Loads a request whose target is a window rather than a frame of this page; false for others.
    bool navigateWindow(DevToolsPage& current, const NavigationRequest& request);
    void onXhrReport(const std::string& payload);
    // A request of the page ended on the network (answered, failed or cancelled).
    void onRequestEnded(const NetworkCapture::CapturedRequest& request);
    void onPageEvent(const FrameId& frame, const std::string& payload);
    void onRawClick(int x, int y);
    [[nodiscard]] std::wstring focusedFileInput();
    void attachPageEventHooks();
    [[nodiscard]] bool isRecording() const;
    void deliverEvents();
    // Another view of the document whose browse is under way and not yet quiet, or null.
    [[nodiscard]] const CBrowserView* findBusyView() const;
    void onScriptError(const ScriptError& error);
    void reapClosedPopups();
    // Whether this view (or one of its popups) is inside its own tick, a call, its attachment or a
    // message box: it must not be destroyed then.
    [[nodiscard]] bool isOnStack() const;

    QWebEngineView* m_web = nullptr; // child widget
    ViewPage* m_page = nullptr; // owned by m_web
    std::string m_marker; // the unique address the page starts at, to find it on the endpoint
    std::unique_ptr<devtools::Connection> m_connection;
    std::unique_ptr<DevToolsPage> m_devtools;
    std::unique_ptr<ViewAutomation> m_automation; // the "ostrel" property, made with m_devtools
    BrowseTracker m_tracker;
    ScriptDocument* m_document = nullptr;
    QTimer m_tickTimer;
    QTimer m_eventTimer;
    DialogPresenter m_dialogPresenter;
    FileChooser m_fileChooser;
    ChosenFiles m_chosenFiles;
    std::shared_ptr<BrowseEvent> m_lastPressed; // the element of the page's last mouse press
    std::set<long> m_expectedMessageBoxes;
    std::vector<std::wstring> m_scriptErrors;
    std::vector<std::wstring> m_messageBoxes;
    int m_inBrowserCall = 0;
    bool m_abandonCall = false; // the waiting call throws at its next look; cleared when none waits
    bool m_inTick = false;
    bool m_showingMessageBox = false;
    bool m_openedByPage = false;
    bool m_attaching = false;
    CBrowserView* m_opener = nullptr;
    std::vector<std::unique_ptr<CBrowserView>> m_popups;
    std::vector<std::unique_ptr<CBrowserView>> m_closedPopups; // destroyed on the next tick
    std::unique_ptr<XhrSupport> m_xhr; // made on the first xhr
    std::unique_ptr<CDocHostSite> m_site; // made by installHostSite
    std::unique_ptr<QWidget> m_window; // a popup's frame, given by its host
    boost::signals2::scoped_connection m_popupCompletion; // a popup's completions, to the document
};

} // namespace ostrel
