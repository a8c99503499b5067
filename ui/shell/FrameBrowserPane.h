#pragma once
// The main window's browser pane: the embedded view (the document's primary browser, in its
// browser list while it lives, ending the items that play in it), its host site, the frames of the
// popups its page opens, the recorder of the tester's browsing in it, and the address bar docked
// above it (its address kept in the settings, the view's address shown in it). The window owns
// it; the document, settings and preferences outlive it. GUI thread only.

#include <QObject>

#include <functional>
#include <memory>

class QMainWindow;
class QSplitter;
class QUrl;

namespace log4cpp {
class Category;
}

namespace ostrel {

class BrowserBarDlg;
class CBrowserView;
class COstrelDoc;
class CPopupFrame;
class MainBrowserHost;
class PopupWindows;
class Preferences;
class ViewRecorder;
namespace settings {
class Settings;
}

// A QObject only to end its connections with it.
class FrameBrowserPane : public QObject {
public:
    struct Services {
        settings::Settings& settings;
        Preferences& preferences;
        log4cpp::Category& log; // the window's category
        // Runs a command of the window, for a key the view took from its page.
        std::function<void(int id)> runCommand;
        // Adds the window's own parts (DOM pane, keys) to the frame of each popup the view opens.
        std::function<void(CPopupFrame& frame, CBrowserView& popup)> setUpPopupFrame;
    };

    // The view goes into `splitter`, the address bar into a tool bar of `window`.
    FrameBrowserPane(QMainWindow& window, QSplitter& splitter, COstrelDoc& document, Services services);
    FrameBrowserPane(const FrameBrowserPane&) = delete;
    FrameBrowserPane& operator=(const FrameBrowserPane&) = delete;
    // The view leaves the document's list (its popups with it) while the document lives, and its
    // site goes with it before the site's host.
    ~FrameBrowserPane() override;

    [[nodiscard]] CBrowserView& view() const { return *m_view; }
    [[nodiscard]] BrowserBarDlg& browserBar() const { return *m_browserBar; }
    // A views update of the document. While recording, the force-completion hint (the Complete
    // commands of the nodes being recorded) completes the view's browse now, as if it had gone
    // quiet, so that the recording takes what the browse has made so far.
    void onViewHint(long hint);

private:
    void createBrowserBar();
    void onAddressEntered(const QString& address);
    void synchronizeAddress(const QUrl& url);

    QMainWindow& m_window;
    COstrelDoc& m_document;
    Services m_services;
    CBrowserView* m_view = nullptr; // a child of the splitter, deleted here
    std::unique_ptr<MainBrowserHost> m_viewHost;
    std::unique_ptr<PopupWindows> m_popupWindows; // frames for the view's popups
    std::unique_ptr<ViewRecorder> m_viewRecorder; // the tester's browsing in the view, while recording
    BrowserBarDlg* m_browserBar = nullptr; // a child of its tool bar
};

} // namespace ostrel
