/*
 * Follows a browser download through two signal connections and turns its end into an open action
 * and a completed browse. onBeginDownload connects to the source and stores the browse context;
 * progress reports then touch that context and refresh the views, and the completion report runs
 * executeOpenAction before it signals that navigation is complete. The settings are described once
 * in propertyTable, which the constructors declare and serializePayload passes to the archive.
 */
#include "core/browser/DownloadHandlerItem.h"
#include "core/model/PropertyFields.h"

#include "core/browser/BrowseContext.h"
#include "core/browser/Browser.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"
#include "base/ChildProcess.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <cstring>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(DownloadHandlerItem, "DownloadHandlerItem", 1 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& DownloadHandlerItem::log = logCategory("DownloadHandlerItem");

const char* const DownloadHandlerItem::OPEN_COMMAND = "xdg-open";

namespace {
// The document's hint for a child whose display changed.
constexpr long HINT_ITEM_CHANGED = 5;
} // namespace

DownloadEventSource::~DownloadEventSource() = default;

DownloadHandlerItem::DownloadHandlerItem() { propertyTable().declare(); }

DownloadHandlerItem::DownloadHandlerItem(ScriptDocument* document)
    : ScriptItem(document)
{
    propertyTable().declare();
}

// Defaulted here because the header only forward-declares ChildProcess, and destroying the
// unique_ptr that holds one needs the full type. The scoped connections end here too, so a source
// that lives longer no longer calls into this item.
DownloadHandlerItem::~DownloadHandlerItem() = default;

const PropertyTable<DownloadHandlerItem>& DownloadHandlerItem::propertyTable()
{
    using P = ItemProperty<DownloadHandlerItem>;
    // Each row ties a stored name to its member and to the value that member starts with in the
    // class. A new stored setting of this class needs a row here, as serializePayload handles its
    // own members through this table alone.
    static const P properties[] = {
        P(L"responseType", &DownloadHandlerItem::m_responseType, RESPONSE_TYPE_DOWNLOAD),
        P(L"location", &DownloadHandlerItem::m_location, L""),
        P(L"openAction", &DownloadHandlerItem::m_openAction, OPEN_ACTION_NONE),
    };
    static const PropertyTable<DownloadHandlerItem> table(L"DownloadHandlerItem", properties);
    return table;
}

// The "Download Handler" page.
OSTREL_DESCRIBE_FIELDS(DownloadHandlerItem,
    FieldPage { .caption = L"Download Handler",
        .templateId = 434,
        .intro = L"A download handler handles any download prompts that may occur when an item executes." },
    {
        { L"responseType",
            { .control = FieldControl::Radio,
                .controlId = 1093,
                .choices = L"Download to|Cancel",
                .group = L"Response" } },
        { L"location",
            { .label = L"Location",
                .control = FieldControl::Text,
                .controlId = 1478,
                .enabledBy = L"responseType",
                .enabledValue = DownloadHandlerItem::RESPONSE_TYPE_DOWNLOAD,
                .group = L"Response",
                .browseId = 1270,
                .fileExtension = L".*" } },
        { L"openAction",
            { .control = FieldControl::Radio,
                .controlId = 1476,
                .choices = L"None|Open Externally|Open in Ostrel",
                .enabledBy = L"responseType",
                .enabledValue = DownloadHandlerItem::RESPONSE_TYPE_DOWNLOAD,
                .group = L"Handling" } },
    })

void DownloadHandlerItem::serializePayload(CXArchive& archive, unsigned version)
{
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

void DownloadHandlerItem::onBeginDownload(std::shared_ptr<BrowseContext> context, DownloadEventSource& source)
{
    logInfo(log, L"Download is beginning!");
    // Assigning to a scoped connection disconnects the one it held, so when a second download
    // begins before the first has ended, the first one's reports stop reaching this item. The
    // lambdas may capture this because both connections are members and end with the item.
    m_completeConnection = source.completeSignal.connect(
        [this](const std::wstring& path, long status) { onDownloadComplete(path, status); });
    m_progressConnection = source.progressSignal.connect(
        [this](float progress, unsigned long bytes) { onDownloadProgress(progress, bytes); });
    // The parameter is empty after the move, so the test below must use the member. A null context
    // is accepted: the download is still followed, but its end signals no completed navigation.
    m_browseContext = std::move(context);
    if (m_browseContext)
        m_browseContext->getDownloads().insert(getId());
}

void DownloadHandlerItem::onDownloadProgress(float progress, unsigned long bytes)
{
    m_progress = progress;
    m_lastDownloadSize = static_cast<std::uint32_t>(bytes);
    // A running download is network activity: the page must not fall quiet while it lasts.
    if (m_browseContext)
        m_browseContext->touch();
    // The parent is marked with this item's id and handed to the views, since the hint speaks of a
    // changed child. Without a parent there is nothing to mark or refresh.
    if (ScriptItem* parent = getParent()) {
        parent->setModified(getId());
        if (ScriptDocument* document = getDocument())
            document->updateViews(HINT_ITEM_CHANGED, parent);
    }
}

// The status is ignored: an empty path alone marks a download without a usable file. That case
// skips the open action but still goes on to complete the browse, so the playing item is not left
// waiting for a file that will not come.
void DownloadHandlerItem::onDownloadComplete(const std::wstring& path, long)
{
    logInfo(log, L"Download is complete!");
    // Disconnected first, so a repeated completion from the same source cannot run the open action
    // twice.
    m_completeConnection.disconnect();
    if (path.empty())
        logWarn(log, L"Download completed but did not return file location - cached content / already downloaded?");
    else
        executeOpenAction(path);
    ScriptDocument* document = getDocument();
    ScriptEngine* engine = document ? playDocumentOf(*document).getScriptEngine() : nullptr;
    // Non-null only when both the document and its engine exist, which is why the document can be
    // dereferenced below without another test.
    Playable* playing = engine ? engine->getCurrentPlayingItem() : nullptr;
    // The item whose navigation led to the download completes with it.
    if (playing && playing == getParent() && m_browseContext)
        playDocumentOf(*document).navigationCompleteSignal(m_browseContext);
}

void DownloadHandlerItem::executeOpenAction(const std::wstring& path)
{
    if (m_openAction == OPEN_ACTION_EXTERNAL) {
        logInfo(log, L"Launching open verb for file %s", path);
        // The previous opener is let go before the new one starts. If the start fails, m_opener
        // stays null and error holds the number that strerror turns into text.
        m_opener.reset();
        int error = 0;
        m_opener = ChildProcess::spawn({ OPEN_COMMAND, toUtf8(path) }, error);
        if (!m_opener)
            logError(log, L"Unable to open %s: %s", path, fromUtf8(std::strerror(error)));
        return;
    }
    // OPEN_ACTION_NONE and any number outside the known actions stop here, so only the value 2
    // goes on to the navigation.
    if (m_openAction != OPEN_ACTION_INTERNAL)
        return;
    ScriptDocument* document = getDocument();
    ScriptEngine* engine = document ? playDocumentOf(*document).getScriptEngine() : nullptr;
    Playable* playing = engine ? engine->getCurrentPlayingItem() : nullptr;
    if (!playing) {
        logError(log, L"Unable to determine current playing item to execute open action %d configured for handler %d",
            m_openAction, getId());
        return;
    }
    logInfo(log, L"Navigating browser to downloaded document using file URL: %s", path);
    // The file is shown in the target browser of the item playing now. When that item has no
    // target browser, nothing is opened and nothing more is logged.
    if (Browser* browser = playing->getTargetBrowser())
        browser->navigate({ path, {}, {}, {} });
}

} // namespace ostrel
