/*
 * Connects a web view's page to the program around it. Page settings, the context menu and
 * certificate questions go to the host view; script errors and downloads are also matched against
 * the document's engine and the item it is playing or recording. The document is looked up through
 * the host at each event, so without a host these paths fall back to doing nothing, or to refusing
 * in the case of certificates. Download managers lent to the page are owned here until a later
 * lent download finds them finished.
 */
#include "ui/browser/CDocHostSite.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/PreferenceTable.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/browser/DownloadHandlerItem.h"
#include "core/browser/ExecutionContexts.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/MiscFolders.h"
#include "core/model/MiscUtils.h"
#include "ui/browser/CDownloadManager.h"
#include "ui/browser/DocHostView.h"

#include <QWebEngineCertificateError>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace ostrel {

log4cpp::Category& CDocHostSite::log = logCategory("CDocHostSite");
log4cpp::Category& CDocHostSite::scriptLog = logCategory("Scripting Error");

// Prefix of both the status text and the error box: an error text of "x is not defined" is shown
// as "JavaScript Error: x is not defined".
const wchar_t* const CDocHostSite::SCRIPT_ERROR_STATUS = L"JavaScript Error: ";

// The host may be null. The view then keeps its own menu policy, but its page is still attached,
// so certificate errors are answered here (with a refusal).
CDocHostSite::CDocHostSite(QWebEngineView& view, DocHostView* host)
    : m_view(view)
    , m_host(host)
{
    if (m_host) {
        // The view's own menu handler decides; the browser's default menu never shows.
        m_view.setContextMenuPolicy(Qt::CustomContextMenu);
        connect(&m_view, &QWidget::customContextMenuRequested, this, &CDocHostSite::onContextMenuRequested);
    }
    attachPage(*m_view.page());
}

CDocHostSite::~CDocHostSite() = default;

void CDocHostSite::attachPage(QWebEnginePage& page)
{
    // The unique connection lets the same page be attached again without its certificate errors
    // being handled twice.
    connect(&page, &QWebEnginePage::certificateError, this, &CDocHostSite::onCertificateError, Qt::UniqueConnection);
    if (!m_host)
        return;
    try {
        // The page's settings object is its own: what the view sets there reaches no other page.
        m_host->onGetHostInfo(*page.settings());
    } catch (const std::exception& error) {
        logError(log, L"The view could not give its host information: %s", error.what());
    }
}

void CDocHostSite::onContextMenuRequested()
{
    // Null when the view has no menu request to offer; there is nothing to show then.
    QWebEngineContextMenuRequest* request = m_view.lastContextMenuRequest();
    if (!m_host || !request)
        return;
    try {
        m_host->onShowContextMenu(*request);
    } catch (const std::exception& error) {
        logError(log, L"The view's context menu failed: %s", error.what());
    }
}

// Silence comes from the program-wide flag or from the document's engine. Without a host or
// document only the flag counts.
bool CDocHostSite::isSilent() const
{
    COstrelDoc* document = m_host ? m_host->getHostDocument() : nullptr;
    return MiscUtils::isSilent || (document && document->getEngine().getSilent());
}

// Silence wins over the preference. With no document or no preferences to ask, the box is shown.
bool CDocHostSite::showsErrorBox() const
{
    if (isSilent())
        return false;
    COstrelDoc* document = m_host ? m_host->getHostDocument() : nullptr;
    PreferenceSource* preferences = document ? document->getPreferences() : nullptr;
    return !(preferences && preferences->getInt(prefs::SUPPRESS_JSCRIPT_ERRORS) != 0);
}

// Returns true only when the error became an entry of the current browse; false without a host,
// when the item ignores it, or when there is no browse context. The log and the status text come
// before that decision, so they show ignored errors too.
bool CDocHostSite::onScriptError(const ScriptError& error)
{
    if (!m_host)
        return false;
    const std::wstring text = scriptErrorText(error);
    logInfo(scriptLog, L"%s", text);
    COstrelDoc* document = m_host->getHostDocument();
    auto entry = std::make_unique<ResponseError>(
        document, ChromiumBrowserEngine::SCRIPTING_ERROR_CATEGORY, ResponseError::RESPONSE_WARNING, text);
    entry->setUrl(error.url);
    const QString status = QString::fromWCharArray(SCRIPT_ERROR_STATUS) + QString::fromStdWString(text);
    m_host->showStatusText(status);
    // While recording the error belongs to the step being recorded, else to the item in play.
    Playable* item = nullptr;
    if (document) {
        ScriptEngine& engine = document->getEngine();
        item = engine.isRecording() ? document->play().getCurrentStep() : engine.getCurrentPlayingItem();
    }
    bool added = false;
    // An item can ignore one error by its text or the whole scripting category. With no item
    // nothing is ignored.
    if (item
        && (item->isIgnorableError(text) || item->isIgnorableError(ChromiumBrowserEngine::SCRIPTING_ERROR_CATEGORY))) {
        logDebug(log, L"Script error ignored by item %d: %s", item->getId(), text);
    } else if (const std::shared_ptr<BrowseContext> context = m_host->getCurrentBrowseContext()) {
        context->addError(std::move(entry));
        added = true;
    }
    if (showsErrorBox())
        m_host->showScriptErrorBox(status);
    return added;
}

// Searches depth first, the item itself before its children and those in order, so the first
// handler met wins. Null when the whole subtree has none.
DownloadHandlerItem* CDocHostSite::findDownloadHandler(ScriptItem& item)
{
    if (auto* handler = dynamic_cast<DownloadHandlerItem*>(&item))
        return handler;
    for (const auto& child : item.getSubItems())
        if (DownloadHandlerItem* handler = findDownloadHandler(*child))
            return handler;
    return nullptr;
}

// Decides who takes a download. NotHandled leaves the request untouched: no document, nothing
// playing, or no handler at or below the playing item. Cancelled means it was refused here, Lent
// that a manager of this site now runs it.
CDocHostSite::DownloadAnswer CDocHostSite::lendDownloadManager(QWebEngineDownloadRequest& request)
{
    logInfo(log, L"Got request for download manager");
    COstrelDoc* document = m_host ? m_host->getHostDocument() : nullptr;
    if (!document || !document->getEngine().isPlaying())
        return DownloadAnswer::NotHandled;
    Playable* playing = document->getEngine().getCurrentPlayingItem();
    DownloadHandlerItem* handler = playing ? findDownloadHandler(*playing) : nullptr;
    if (!handler)
        return DownloadAnswer::NotHandled;
    // Every type other than download ends in a cancel; an unknown one is logged first.
    if (handler->getResponseType() != DownloadHandlerItem::RESPONSE_TYPE_DOWNLOAD) {
        if (handler->getResponseType() != DownloadHandlerItem::RESPONSE_TYPE_CANCEL)
            logWarn(log, L"Download handler %d has the unknown response type %d: the download is refused",
                handler->getId(), handler->getResponseType());
        request.cancel();
        return DownloadAnswer::Cancelled;
    }
    std::wstring location = document->expandVariables(handler->getLocation());
    // An empty location falls back to the script's own folder: "/home/tests" becomes
    // "/home/tests/". If that is unknown too, the item gets a warning and the manager starts with
    // an empty location.
    if (location.empty()) {
        location = MiscUtils::getDocumentDirectory(document->getPathName());
        if (location.empty())
            playing->warning(L"Unable to resolve script directory");
        else
            location += L'/'; // the script's folder, never a file of that name
    }
    // Managers of downloads that have ended go now, never from inside their own signal.
    std::erase_if(m_downloads, [](const std::unique_ptr<CDownloadManager>& manager) { return manager->isFinished(); });
    auto manager = std::make_unique<CDownloadManager>(location);
    // The handler follows the download from before its first byte, a refusal included.
    handler->onBeginDownload(m_host->getCurrentBrowseContext(), *manager);
    manager->download(request);
    // The list keeps the manager alive after this call returns, while the download may still be
    // running.
    m_downloads.push_back(std::move(manager));
    return DownloadAnswer::Lent;
}

// Refusal is the default: the host is asked only when the error can be overridden and the run is
// not silent, and only its yes accepts. Each path ends in an explicit accept or reject.
void CDocHostSite::onCertificateError(const QWebEngineCertificateError& error)
{
    // A copy answers for the same error; the signal hands out a const one.
    QWebEngineCertificateError answer = error;
    const std::wstring url = error.url().toString().toStdWString();
    const std::wstring description = error.description().toStdWString();
    logWarn(log, L"Certificate error for %s: %s", url, description);
    bool accepted = false;
    if (!error.isOverridable())
        logWarn(log, L"The certificate error cannot be overridden: the page is refused");
    else if (isSilent())
        logWarn(log, L"Nobody to ask while playing silently: the page is refused");
    else if (m_host) {
        try {
            // If asking throws, accepted stays false and the certificate is rejected below.
            accepted = m_host->askCertificateError(error.url(), error.description());
        } catch (const std::exception& failure) {
            logError(log, L"Asking about the certificate failed: %s", failure.what());
        }
    }
    if (accepted) {
        logWarn(log, L"The user accepted the certificate of %s", url);
        answer.acceptCertificate();
    } else {
        answer.rejectCertificate();
    }
}

} // namespace ostrel
