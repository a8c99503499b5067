#pragma once
// The browser view's host site: how the program changes the embedded browser's behaviour. It
// forwards the page's context-menu requests and the question of host information to the view
// (DocHostView), gives each page it adopts settings of its own, turns the page's script errors
// into "Scripting Error" warnings of the current browse (unless the item in play or being
// recorded ignores them) and decides whether the view shows its error box, lends a download
// manager to a download while an item with a download handler plays, and never accepts a
// certificate error silently: only the user, asked through the view, can accept one.
//
// The view owns its site and calls it (see each hook). GUI thread only.

#include <QObject>

#include <memory>
#include <vector>

class QWebEngineCertificateError;
class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineView;

namespace log4cpp {
class Category;
}

namespace ostrel {

class CDownloadManager;
class DocHostView;
class DownloadHandlerItem;
class ScriptItem;
struct ScriptError;

class CDocHostSite : public QObject {
    Q_OBJECT
public:
    enum class DownloadAnswer {
        NotHandled, // nothing plays with a download handler: the view handles the download itself
        Cancelled, // the handler refuses downloads: cancelled
        Lent, // a download manager saves it and reports to the handler
    };

    static const wchar_t* const SCRIPT_ERROR_STATUS; // "JavaScript Error: "

    // `view` and `host` must outlive the site; `host` is null for a view that is no main browser
    // view (the summary view): its pages then get no forwarding, no script errors and no
    // download manager, but their certificate errors are refused all the same. Adopts the view's
    // current page (attachPage).
    CDocHostSite(QWebEngineView& view, DocHostView* host);
    ~CDocHostSite() override;

    // Hook: every page the view shows (its first and each one it sets later) is adopted here:
    // settings of its own from the view's host information, certificate errors answered.
    void attachPage(QWebEnginePage& page);
    // Hook: a script error of the page, as the view's DevTools session reports it. True when it
    // became an error entry of the current browse.
    bool onScriptError(const ScriptError& error);
    // Hook: the profile's downloadRequested for a download of the view's page, before the view
    // handles it itself (which it does only for NotHandled).
    DownloadAnswer lendDownloadManager(QWebEngineDownloadRequest& request);

    // The first download handler in the item's subtree (the item first, then depth first).
    [[nodiscard]] static DownloadHandlerItem* findDownloadHandler(ScriptItem& item);

    static log4cpp::Category& log;
    static log4cpp::Category& scriptLog; // "Scripting Error"

private:
    void onContextMenuRequested();
    void onCertificateError(const QWebEngineCertificateError& error);
    [[nodiscard]] bool isSilent() const;
    [[nodiscard]] bool showsErrorBox() const;

    QWebEngineView& m_view;
    DocHostView* m_host;
    // Managers lent out, kept until their download has ended (reaped at the next loan).
    std::vector<std::unique_ptr<CDownloadManager>> m_downloads;
};

} // namespace ostrel
