#pragma once
// What the document host site asks of the browser view it serves: the view's own handlers for the
// page's context menu and host information, the view's document and current browse, its status
// line and error box, and the user's answer to a certificate problem. The main browser view
// implements it; a view of another kind (the summary view) gives its site none. GUI thread only.

#include <memory>

class QString;
class QUrl;
class QWebEngineContextMenuRequest;
class QWebEngineSettings;

namespace ostrel {

class BrowseContext;
class COstrelDoc;

class DocHostView {
public:
    DocHostView() = default;
    DocHostView(const DocHostView&) = delete;
    DocHostView& operator=(const DocHostView&) = delete;
    virtual ~DocHostView() = default;

    // The document the view browses for; null when it has none.
    [[nodiscard]] virtual COstrelDoc* getHostDocument() = 0;
    // The browse the page's events belong to now; null before the first.
    [[nodiscard]] virtual std::shared_ptr<BrowseContext> getCurrentBrowseContext() = 0;
    // The page asks for its context menu; the request says where and on what.
    virtual void onShowContextMenu(const QWebEngineContextMenuRequest& request) = 0;
    // How the view hosts the page, applied to that page's own settings when the site adopts it.
    virtual void onGetHostInfo(QWebEngineSettings& settings) = 0;
    // The first pane of the main window's status bar.
    virtual void showStatusText(const QString& text) = 0;
    // The box that tells the tester of a page's script error (the browser shows none of its own).
    virtual void showScriptErrorBox(const QString& text) = 0;
    // Whether to show the page despite its certificate problem: the view asks the user. Never
    // asked while the engine plays silently; an exception counts as "no".
    [[nodiscard]] virtual bool askCertificateError(const QUrl& url, const QString& description) = 0;
};

} // namespace ostrel
