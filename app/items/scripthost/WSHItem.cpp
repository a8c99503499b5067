/*
 * Plays an item whose work is done by JavaScript in one of the document's script sites. execute()
 * loads the source, runs GLUE and takes the script's answer from the BrowserDocument; any text but
 * "true" leaves m_executing set, so play waits on the item. It then connects tick() to the
 * document's tick signal, which checks the time-out, calls the script's own tick() and rereads the
 * label. That connection is dropped once the item times out, play leaves its scope or the script
 * has no tick function. Items with the same engine name share a site and so its globals.
 */
#include "app/items/scripthost/WSHItem.h"
#include "core/model/PropertyFields.h"

#include "app/items/scripthost/ScriptSite.h"
#include "app/tree/ItemHandler.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/browser/BrowserDocument.h"
#include "core/browser/OperationResult.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "core/model/WrittenFormat.h"
#include "platform/scripthost/JsEngine.h"

#include <chrono>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(WSHItem, "WSHItem", 2 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& WSHItem::log = logCategory("WSHItem");

WSHItem::WSHItem() { propertyTable().declare(); }

WSHItem::WSHItem(ScriptDocument* document, const std::wstring& scriptEngineName)
    : Playable(document)
    , m_scriptEngineName(scriptEngineName)
{
    propertyTable().declare();
}

WSHItem::~WSHItem() = default;

const PropertyTable<WSHItem>& WSHItem::propertyTable()
{
    using P = ItemProperty<WSHItem>;
    // The rows stand in stored order. scriptText is gated at schema 2, the number given to
    // OSTREL_IMPLEMENT_SERIAL, so the two have to be kept in step when a field is added.
    static const P properties[] = {
        P(L"scriptEngineName", &WSHItem::m_scriptEngineName, L""),
        // The source travels with the script: a site runs nothing that the script does not hold.
        P(L"scriptText", &WSHItem::m_scriptText, L"").since(FormatGate::Schema, 2),
    };
    static const PropertyTable<WSHItem> table(L"WSHItem", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(WSHItem,
    FieldPage { .caption = L"Properties",
        .templateId = 431,
        .intro = L"The script runs when the item plays: its execute() returns true when the item is done, its tick() "
                 L"runs on every tick while play stays inside the item, and scriptTreeLabel names the item in the "
                 L"tree." },
    {
        { L"scriptEngineName", { .label = L"Script engine name:", .control = FieldControl::Text, .controlId = 1115 } },
        { L"scriptText", { .control = FieldControl::Script, .controlId = 1431 } },
    })

std::shared_ptr<ScriptSite> WSHItem::site()
{
    ScriptSiteHost* host = ScriptSiteHost::hostOf(getDocument());
    if (!host)
        throw GenericException(L"This document hosts no scripts");
    // load() skips a text the site has already run, so execute() and every tick can come through
    // here without running the source's statements again.
    std::shared_ptr<ScriptSite> site = host->getScriptSite(m_scriptEngineName);
    // The source's own statements run within the item's limits as execute() does.
    site->load(m_scriptText, runLimit());
    return site;
}

void WSHItem::readLabel(ScriptSite& site)
{
    // When the variable is not set, the earlier label and m_labelLoaded stay as they were.
    if (const std::optional<std::wstring> label = site.getVariable(L"scriptTreeLabel")) {
        m_label = *label;
        m_labelLoaded = true;
    }
}

const std::wstring& WSHItem::getLabel()
{
    if (m_labelLoaded)
        return m_label;
    // Showing the tree runs nothing: the label comes from a site that already ran the source.
    try {
        if (ScriptSiteHost* host = ScriptSiteHost::hostOf(getDocument()))
            if (const std::shared_ptr<ScriptSite> scriptSite = host->getScriptSite(m_scriptEngineName);
                scriptSite->isLoaded(m_scriptText))
                readLabel(*scriptSite);
    } catch (const GenericException& error) {
        logError(log, L"Tool %s (id=%d) failed while retrieving label with error: %s", m_scriptEngineName, getId(),
            error.getMessage());
    }
    return m_label;
}

bool WSHItem::isExecuting() const
{
    ScriptDocument* document = getDocument();
    ScriptIterator* position = document ? document->getPlayPosition() : nullptr;
    // m_executing alone is not enough: it can still be set after play has moved on to another
    // item, until the next tick() clears it.
    return m_executing && position && !position->getFinished() && position->current() == this;
}

scripthost::RunLimit WSHItem::runLimit() const
{
    scripthost::RunLimit limit;
    if (const ScriptSiteHost* host = ScriptSiteHost::hostOf(getDocument()))
        limit.stop = host->getStopToken();
    // The deadline is what is left of the item's time, not a fresh allowance per run: with a
    // time-out of 30 s and 12000 ms elapsed it lies 18 s ahead, and with 31000 ms elapsed it has
    // already passed. Outside execution only the stop token limits a script.
    if (m_executing && getTimeoutEnabled() && getTimeoutSeconds() > 0)
        limit.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(getTimeoutSeconds())
            - std::chrono::milliseconds(getElapsedMs());
    return limit;
}

bool WSHItem::execute()
{
    ScriptDocument* document = getDocument();
    // The item executes from here until it answers it is done.
    m_executing = true;
    try {
        // m_executing has to be set by now, since the limits of both the load and the GLUE run
        // take the time-out only while it is.
        const std::shared_ptr<ScriptSite> scriptSite = site();
        scriptSite->exec(std::wstring(GLUE), runLimit());
        readLabel(*scriptSite);
    } catch (const ScriptSite::Stopped& stopped) {
        // Stopped derives from GenericException, so this handler must come first; unlike the one
        // below, it shows no message box.
        logError(log, EXECUTE_FAILED, m_scriptEngineName, getId(), stopped.getMessage());
        if (stopped.atDeadline()) {
            // Still executing: the next tick finds the time-out passed and plays on as it says.
            warning(SCRIPT_TIMED_OUT, m_scriptEngineName, getId(), getTimeoutSeconds());
            return false;
        }
        warning(EXECUTE_FAILED, m_scriptEngineName, getId(), stopped.getMessage());
        m_executing = false;
        return true;
    } catch (const GenericException& error) {
        // A script error counts as done: play continues with the next item, and no tick is
        // connected.
        m_executing = false;
        logError(log, EXECUTE_FAILED, m_scriptEngineName, getId(), error.getMessage());
        warning(EXECUTE_FAILED, m_scriptEngineName, getId(), error.getMessage());
        showScriptError(error.getMessage());
        return true;
    }
    auto* browsers = document ? document->find<BrowserDocument>() : nullptr;
    const std::shared_ptr<OperationResult> result = browsers ? browsers->takeScriptResult() : nullptr;
    if (document) {
        notifyModified(getId());
        document->updateViews(ItemHandler::HINT_ITEM_CHANGED, this);
        // Connected even when the item is already done, because the script's tick() runs for as
        // long as play is in scope. Assigning to the scoped connection drops the previous one, so
        // an item played again in a loop is not ticked twice.
        m_tickConnection = document->tickSignal.connect([this] { tick(); });
    }
    // GLUE sends the answer as text: true gives "true" and ends the item, while false, or an
    // execute() that returns nothing ("undefined"), makes play wait. Without an execute function
    // no result is sent; the item then warns and counts as done.
    m_executing = result && result->getOutput() != L"true";
    if (result)
        return !m_executing;
    warning(NO_RESULT, m_scriptEngineName);
    return true;
}

void WSHItem::showScriptError(const std::wstring& message) const
{
    const ScriptSiteHost* host = ScriptSiteHost::hostOf(getDocument());
    const ScriptEngine* engine = getScriptEngine();
    if (!host || !host->showsScriptErrors() || !engine || engine->getSilent())
        return;
    static_cast<void>(MiscUtils::showMessage(
        format(SCRIPT_ERROR_TEXT, m_scriptEngineName, message), MessageStyle::OK | MessageStyle::ICON_ERROR));
}

void WSHItem::tick()
{
    try {
        ScriptDocument* document = getDocument();
        ScriptIterator* position = document ? document->getPlayPosition() : nullptr;
        auto* current = position ? dynamic_cast<Playable*>(position->current()) : nullptr;
        if (isExecuting()) {
            // The item's time-out, which ends it as its rules say (stopping a script that runs
            // past it is run's part).
            Playable::tick();
            // Returns before sendTick(), so a timed-out item's script gets no further tick.
            if (getTimedOut()) {
                m_executing = false;
                m_tickConnection.disconnect();
                return;
            }
        } else {
            // Play has left the item, so a tick() that still runs in scope gets no time-out from
            // runLimit().
            m_executing = false;
        }
        if (current && isInScope(current)) {
            if (!sendTick())
                m_tickConnection.disconnect();
        } else {
            m_tickConnection.disconnect();
            logInfo(log, L"Disconnecting item %d from async events due to moving out of scope", getId());
        }
    } catch (const GenericException& error) {
        // The connection is kept, so a script whose tick() fails is called again on the next tick.
        logError(log, L"Error occurred while handling tick for hosted plugin script: %s", error.getMessage());
    }
}

bool WSHItem::sendTick()
{
    const std::shared_ptr<ScriptSite> scriptSite = site();
    if (!scriptSite->hasFunction(L"tick"))
        return false;
    scriptSite->exec(L"tick()", runLimit());
    readLabel(*scriptSite);
    return true;
}

void WSHItem::serializePayload(CXArchive& archive, unsigned version)
{
    // The base class's data comes before this item's fields in the archive; changing that order
    // would break items already stored.
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

} // namespace ostrel
