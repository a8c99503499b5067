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
#include "core/browser/DevToolsBrowser.h"
#include "core/browser/MessageBoxAnswers.h"
#include "core/browser/MessageBoxCapability.h"
#include "core/browser/MessageBoxResponses.h"
#include "core/browser/MessageBoxSource.h"
#include "core/browser/DesktopWindowCapability.h"
#include "core/browser/MultipartRebuild.h"
#include "core/browser/NetworkCapture.h"
#include "core/browser/PageEventHook.h"
#include "ui/browser/PageDialog.h"
#include "ui/browser/ViewKeys.h"

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <optional>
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
class ViewAttachment;
class ViewAutomation;
struct XhrReport;
class ViewPage;
class ViewPopups;
class ViewPrinting;
class ViewRecordingHooks;
struct ScriptError;

// Beside what every DevTools page has, the view shows message boxes to the tester.
// While a script plays, the boxes it expects are answered by it (MessageBoxResponses).
class CBrowserView : public QWidget,
                     public DevToolsBrowser,
                     public MessageBoxCapability,
                     public MessageBoxResponses,
                     public MessageBoxSource,
                     public DesktopWindowCapability {
    Q_OBJECT
public:
    static constexpr int TICK_MS = 300;
    static constexpr int EVENT_POLL_MS = 20;
    // The target that opens a new window without a name.
    static constexpr const wchar_t* NEW_WINDOW_TARGET = L"_blank";

    // Shows a page's message box and returns the answer; runs on the GUI thread inside the page's
    // call (a nested loop, when it shows a dialog). Without one, alerts are accepted and confirms
    // and prompts cancelled, unseen.
    using DialogPresenter = std::function<PageDialogAnswer(const PageDialog& dialog)>;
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
    [[nodiscard]] std::wstring getCurrentLocation() override;
    void sleep(long milliseconds) override;
    [[nodiscard]] bool checkCompleteState() override;
    void resetState() override;
    [[nodiscard]] std::shared_ptr<BrowserElements> getBrowserElements() override;
    [[nodiscard]] FrameTree getFrames() override;
    [[nodiscard]] std::shared_ptr<Link> resolveLink(const std::wstring& text) override;
    void close() override;
    unsigned message(const std::wstring& text, const std::wstring& caption) override;
    void AddMessageBoxResponse(long id) override { m_answers.add(id); }
    void RemoveMessageBoxResponse(long id) override { m_answers.remove(id); }
    // Keys belong to the page while the view's window is the active one on the desktop, and always
    // when the program shows no desktop windows (offscreen).
    [[nodiscard]] bool hasKeyboardFocus() override;
    // The title of the view's window, the texts of its buttons, labels and fields, and those of
    // the dialogs shown over it.
    [[nodiscard]] std::vector<std::wstring> getWindowCaptions() override;
    void bringWindowToFront() override;
    [[nodiscard]] std::vector<std::uint32_t> getDesktopWindowIds() override;
    // Binds the view to its document: the page's script errors become the browse's entries, and
    // the view's popups register in the document's browser list.
    void setDocument(ScriptDocument* document) override;

    // --- the view's own ---
    // Attaches the DevTools session now, waiting (in a nested loop) for the page to be listed.
    // Throws devtools::DevToolsError when it cannot.
    void attach();
    [[nodiscard]] bool isAttached() const { return m_devtools != nullptr; }
    // True while a call waits for the page: the program's tick must then leave the engine alone.
    [[nodiscard]] bool isInCall() const;
    // Ends the wait of the call in progress at once: it throws GenericException instead of
    // waiting on for the page (the answer, should it come, is dropped). For Stop, which must not
    // wait out a page that is slow to answer. Nothing when no call waits.
    void abandonCall();
    // An XMLHttpRequest of the page opened (state 0) or done (state 4) at the address, as the
    // program's automation call reports it: the view's browse takes it as its own hook's report.
    void reportXhr(int state, const std::wstring& url);
    [[nodiscard]] bool isShowingMessageBox() const override { return m_showingMessageBox; }
    // The texts of the boxes its pages raised since the last reset, for checks of message boxes.
    [[nodiscard]] std::vector<std::wstring> getMessageBoxTexts() const override { return getMessageBoxes(); }
    void setDialogPresenter(DialogPresenter presenter) { m_dialogPresenter = std::move(presenter); }
    // Replaces the file dialog the page's file inputs open (a QFileDialog without one).
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
    // The files the user chose in this view's file dialogs, by the name of the file input they were
    // chosen for; the latest choice per input. Only these are ever read for an upload.
    [[nodiscard]] const ChosenFiles& getChosenFiles() const { return m_chosenFiles; }
    [[nodiscard]] QWebEngineView* webView() const { return m_web; }
    // The text of the page DOM pane's script console over this view, kept here while no pane is
    // open.
    [[nodiscard]] const std::wstring& getConsoleScript() const { return m_consoleScript; }
    void setConsoleScript(const std::wstring& text) { m_consoleScript = text; }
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
    // The tick (inherited) completes a quiet browse once no other view of the document is still
    // loading, and does nothing while a call waits for the page or the page shows a message box.
    // The script errors and the captured requests are signalled on the GUI thread.

    // While recording: the tester clicked an element of the page that can be identified; it is the
    // context's event now. Fires on the GUI thread.
    boost::signals2::signal<void(std::shared_ptr<BrowseContext> context)> passiveNavigationSignal;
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
    // Keeps the popups, and closes and destroys them with the view's own private parts.
    friend class ViewPopups;
    struct PopupTag { };
    CBrowserView(PopupTag, CBrowserView& opener);

    void setUp();
    void attachWhenIdle();
    // --- DevToolsBrowser ---
    [[nodiscard]] DevToolsPage& page() override;
    [[nodiscard]] DevToolsPage* currentPage() const override { return m_devtools.get(); }
    void enterPageCall() override;
    void leavePageCall() override;
    [[nodiscard]] bool mayTick() const override;
    void deliverPendingEvents() override { deliverEvents(); }
    void reapClosedPopups() override;
    void addScriptErrorEntry(const ScriptError& error, const std::wstring& text) override;
    void onDocumentLoaded(const FrameId& frame);
    // ViewMessageBoxes.cpp: while a script plays, the answer of the item that expects the box,
    // shown counting down; unexpected boxes of a silent run are answered OK after a short show.
    // Nothing when the tester is to answer.
    [[nodiscard]] std::optional<PageDialogAnswer> answerFromScript(const PageDialog& dialog);
    // Loads a request whose target is a window rather than a frame of this page; false for others.
    bool navigateWindow(DevToolsPage& current, const NavigationRequest& request);
    void onXhrReport(const std::string& payload);
    void takeXhrReport(const XhrReport& report);
    // A request of the page ended on the network (answered, failed or cancelled).
    void onRequestEnded(const NetworkCapture::CapturedRequest& request);
    [[nodiscard]] std::wstring focusedFileInput();
    void attachPageEventHooks();
    [[nodiscard]] bool isRecording() const;
    void deliverEvents();
    // Sets the quiet timer by what the browse says, or stops it when the browse waits for no quiet.
    void armQuietTimer();
    // Another view of the document whose browse is under way and not yet quiet, or null.
    [[nodiscard]] const CBrowserView* findBusyView() const;
    // Whether this view (or one of its popups) is inside its own tick, a call, its attachment or a
    // message box: it must not be destroyed then.
    [[nodiscard]] bool isOnStack() const;
    // A closed popup: no tick of its own starts any more, and it is hidden with its window.
    void stopAndHide();

    QWebEngineView* m_web = nullptr; // child widget
    ViewPage* m_page = nullptr; // owned by m_web
    std::unique_ptr<ViewAttachment> m_attachment; // the way to the page, and the calls waiting on it
    std::unique_ptr<DevToolsPage> m_devtools;
    std::unique_ptr<ViewAutomation> m_automation; // the "ostrel" property, made with m_devtools
    std::unique_ptr<ViewPrinting> m_printing; // the page's print requests and the print dialogs
    QTimer m_tickTimer;
    QTimer m_eventTimer;
    // Runs the tick at the moment the waiting browse will have been quiet for its quiet time, so
    // that it completes then and not on the next tick; moved on whenever the page's events are read.
    QTimer m_quietTimer;
    DialogPresenter m_dialogPresenter;
    FileChooser m_fileChooser;
    ChosenFiles m_chosenFiles;
    MessageBoxAnswers m_answers; // of the message-box items that expect a box of this page
    bool m_showingMessageBox = false;
    bool m_attaching = false;
    CBrowserView* m_opener = nullptr;
    std::unique_ptr<ViewPopups> m_popups; // the windows this view's page opened
    std::unique_ptr<ViewRecordingHooks> m_recording; // what the tester does in the page, while recording
    std::unique_ptr<CDocHostSite> m_site; // made by installHostSite
    std::unique_ptr<QWidget> m_window; // a popup's frame, given by its host
    std::wstring m_consoleScript;
};

} // namespace ostrel
