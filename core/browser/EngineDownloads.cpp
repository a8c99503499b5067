/*
 * Decides for each download of the off-screen browser whether it may run, where its file goes and
 * how its end is reported. The begin callback looks for a handler below the playing item and
 * refuses the download when there is none, when it says cancel or when no folder results. An
 * accepted download gets an entry in m_running under its guid, whose event source carries progress
 * and completion to the handler. The finished callback stores the file and drops the entry.
 */
#include "core/browser/EngineDownloads.h"

#include "core/browser/BrowseContext.h"
#include "core/browser/DownloadHandlerItem.h"
#include "core/browser/PageDownloads.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"

namespace ostrel {

namespace {

log4cpp::Category& engineDownloadsLog = logCategory("EngineDownloads");

DownloadHandlerItem* firstHandlerBelow(const ScriptItem& item)
{
    // Depth first: a child is tested before its own children, and those before the next sibling.
    // The item passed in is not tested itself, and the returned pointer still belongs to the item
    // tree.
    for (const auto& child : item.getSubItems()) {
        if (auto* handler = dynamic_cast<DownloadHandlerItem*>(child.get()))
            return handler;
        if (DownloadHandlerItem* found = firstHandlerBelow(*child))
            return found;
    }
    return nullptr;
}

// The last path component of the address, for a download the browser suggests no name for.
std::wstring nameFromUrl(const std::wstring& url)
{
    // The query and fragment go first because they may contain slashes:
    // "/files/report.pdf?from=a/b" becomes "/files/report.pdf", then "report.pdf". An address
    // ending in a slash gives an empty name.
    std::wstring path = url.substr(0, url.find_first_of(L"?#"));
    const std::size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

EngineDownloads::EngineDownloads(
    PageChannel channel, const std::string& browserContextId, PlayDocument* document, ContextSource context)
    : m_document(document)
    , m_context(std::move(context))
{
    // The callbacks are filled before PageDownloads is created at the end, since they are moved
    // into it. They capture this and use m_document and m_context, which are already set.
    PageDownloads::Callbacks callbacks;
    callbacks.begin = [this](const PageDownloads::Begin& begin) {
        // Looked up when the download begins, so the choice depends on the item playing at that
        // moment.
        DownloadHandlerItem* handler = findHandler();
        if (!handler) {
            logInfo(engineDownloadsLog, L"No download handler for the download of %s: canceled", begin.url);
            return false;
        }
        if (handler->getResponseType() == DownloadHandlerItem::RESPONSE_TYPE_CANCEL) {
            logInfo(engineDownloadsLog, L"Download of %s canceled by handler %d", begin.url, handler->getId());
            completeCanceled(*handler);
            return false;
        }
        auto [folder, name]
            = placeFor(*handler, begin.suggestedName.empty() ? nameFromUrl(begin.url) : begin.suggestedName);
        if (folder.empty()) {
            logWarn(engineDownloadsLog, L"Download handler %d names no folder for the download of %s: canceled",
                handler->getId(), begin.url);
            return false;
        }
        Running& running = m_running[begin.guid];
        // The source lives on the heap, so the address given to the handler stays valid when the
        // entry is later moved out of the map.
        running = { std::make_unique<DownloadEventSource>(), std::move(folder), std::move(name) };
        handler->onBeginDownload(m_context(), *running.source);
        return true;
    };
    callbacks.progress = [this](const std::string& guid, double received, double total) {
        const auto running = m_running.find(guid);
        // Reports for a guid that was refused or has finished are ignored. With 512 of 2048 bytes
        // the handler gets 0.25; when the total is not known to be above zero it gets 0 and the
        // byte count still counts up.
        if (running != m_running.end())
            running->second.source->progressSignal(
                total > 0 ? static_cast<float>(received / total) : 0.0F, static_cast<unsigned long>(received));
    };
    callbacks.finished = [this](const std::string& guid, const std::filesystem::path& file) {
        const auto found = m_running.find(guid);
        if (found == m_running.end())
            return;
        // Taken out of the map before the signal, so whatever the completion sets off finds no
        // entry for this guid. The local keeps the source alive until its slots have returned, and
        // its destruction then ends the remaining progress connection.
        const Running running = std::move(found->second);
        m_running.erase(found);
        std::wstring stored;
        // Stays 1 with an empty path when there is no file or storing it fails; the handler then
        // skips its open action but is still told of the end.
        long status = 1;
        if (!file.empty()) {
            try {
                stored = storeDownload(file, running.folder, running.name).wstring();
                status = 0;
                logInfo(engineDownloadsLog, L"Download saved as %s", stored);
            } catch (const GenericException& error) {
                logError(engineDownloadsLog, L"%s", error.getMessage());
            }
        }
        running.source->completeSignal(stored, status);
    };
    m_page = std::make_unique<PageDownloads>(std::move(channel), browserContextId, std::move(callbacks));
}

EngineDownloads::~EngineDownloads() = default;

void EngineDownloads::completeCanceled(DownloadHandlerItem& handler)
{
    // The page stays as it was and no download will end the browse: the item whose action led to
    // the download completes now, as a finished download would complete it.
    ScriptEngine* engine = m_document ? m_document->getScriptEngine() : nullptr;
    Playable* playing = engine ? engine->getCurrentPlayingItem() : nullptr;
    // Only the handler's direct parent is completed, the same condition as in
    // DownloadHandlerItem::onDownloadComplete. A playing item implies that m_document is set, so
    // it can be used below.
    if (playing && playing == handler.getParent())
        if (std::shared_ptr<BrowseContext> context = m_context())
            m_document->navigationCompleteSignal(std::move(context));
}

DownloadHandlerItem* EngineDownloads::findHandler() const
{
    ScriptEngine* engine = m_document ? m_document->getScriptEngine() : nullptr;
    Playable* playing = engine ? engine->getCurrentPlayingItem() : nullptr;
    return playing ? firstHandlerBelow(*playing) : nullptr;
}

std::pair<std::filesystem::path, std::wstring> EngineDownloads::placeFor(
    DownloadHandlerItem& handler, const std::wstring& suggested) const
{
    const std::filesystem::path script = m_document ? std::filesystem::path(m_document->getPathName()) : "";
    const std::filesystem::path scriptFolder = script.empty() ? std::filesystem::path() : script.parent_path();
    const std::wstring location
        = m_document ? m_document->expandVariables(handler.getLocation()) : handler.getLocation();
    std::filesystem::path place(location);
    // A relative location counts from the script's folder: "files" for a script in /scripts gives
    // /scripts/files. Without a script path the place becomes empty, and the begin callback
    // cancels the download.
    if (place.is_relative())
        place = scriptFolder.empty() ? std::filesystem::path() : scriptFolder / place;
    std::error_code error;
    // The error code overload returns false for a path that does not exist instead of throwing. An
    // empty location means the script's own folder, with the suggested name.
    if (location.empty() || std::filesystem::is_directory(place, error))
        return { place, downloadFileName(suggested) };
    // A location that is no existing folder is taken as the file itself: /tmp/out.pdf gives the
    // folder /tmp and the name out.pdf, and the suggested name is not used. A missing folder is
    // therefore read as a file name too.
    return { place.parent_path(), downloadFileName(place.filename().wstring()) };
}

} // namespace ostrel
