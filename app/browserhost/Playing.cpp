#include "app/browserhost/Playing.h"
#include "app/browserhost/CheckErrorMaskFilter.h"

#include "app/browserhost/Idle.h"
#include "app/browserhost/Recording.h"
#include "app/items/variables/VariableHost.h"
#include "app/tree/CustomHandler.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "core/engine/Custom.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserList.h"
#include "core/model/PreferenceSource.h"
#include "core/browser/Response.h"
#include "core/engine/JumpAction.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "core/model/OstrelCommandLine.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "core/model/ScriptIterator.h"
#include "core/browser/BrowserDocument.h"
#include "core/engine/PlayDocument.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>

namespace ostrel {

log4cpp::Category& Playing::log = logCategory("Playing");

namespace {

constexpr const char* SUMMARY_HEADER = "played,succeeded,failed,warnings,assertions,timeouts";
// The line end of the summary file as the program always wrote it, so other tools read it alike.
constexpr const char* SUMMARY_LINE_END = "\r\n";

// The error action of the item, else of its nearest playable ancestor that has one.
JumpAction* findErrorAction(Playable& item)
{
    if (JumpAction* action = item.getErrorAction())
        return action;
    for (ScriptItem* at = item.getParent(); at; at = at->getParent())
        if (Playable* playable = at->asPlayable(); playable && playable->getErrorAction())
            return playable->getErrorAction();
    return nullptr;
}

struct PlayExitSlot {
    std::mutex lock;
    PlayExit exit;
    // Whether the exit has a command line: without one (the console runner, whose load-test
    // sessions end play at every iteration) a stop takes no lock that every session shares.
    std::atomic<bool> hasCommandLine { false };
};

PlayExitSlot& playExit()
{
    static PlayExitSlot slot;
    return slot;
}

// The exit report, the summary, then quit, as the command line asks. Nothing here may keep play
// from ending: an unattended run that never quits is worse than a missing file.
void finishUnattendedRun(ScriptDocument& document, bool reachedEnd)
{
    PlayExit exit;
    if (!playExit().hasCommandLine.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard guard(playExit().lock);
        // Every load-test session ends play at each iteration: a run that does not exit copies
        // nothing under this process-wide lock.
        const OstrelCommandLine* commandLine = playExit().exit.commandLine;
        if (!commandLine || !commandLine->autoExit)
            return;
        exit = playExit().exit;
    }
    const OstrelCommandLine* commandLine = exit.commandLine;
    if (commandLine->saveReport && exit.writeReport) {
        try {
            exit.writeReport(document, commandLine->reportFile);
        } catch (const std::exception& e) {
            logWarn(Playing::log, L"Error while writing exit report to path %s", commandLine->reportFile);
            logDebug(Playing::log, L"%s", e.what());
        }
    }
    if (commandLine->saveSummary)
        static_cast<void>(Playing::writeExitSummary(document, commandLine->summaryFile));
    if (exit.ended)
        exit.ended(reachedEnd);
    if (exit.quit)
        exit.quit(document);
}

} // namespace

void Playing::setPlayExit(PlayExit exit)
{
    std::lock_guard guard(playExit().lock);
    playExit().hasCommandLine.store(exit.commandLine != nullptr, std::memory_order_release);
    playExit().exit = std::move(exit);
}

Playing::Playing(ScriptEngine& engine)
    : BaseState(engine)
{
}

Playing::~Playing() = default;

void Playing::record() { m_engine.changeState(std::make_shared<Recording>(m_engine)); }

void Playing::resetBrowsers()
{
    // Each browser once, without a set made for it: this runs three times an item, and the
    // list holds one or two browsers (it holds none twice; a null entry is passed over).
    BrowserDocument& browsers = m_engine.getDocument()->get<BrowserDocument>();
    Browser* const primary = browsers.getPrimaryBrowser();
    bool primaryReset = false;
    if (BrowserList* list = browsers.getBrowserList()) {
        for (auto at = list->begin(); at != list->end(); ++at) {
            Browser* browser = *at;
            if (!browser || std::find(list->begin(), at, browser) != at)
                continue;
            primaryReset = primaryReset || browser == primary;
            browser->resetState();
        }
    }
    if (primary && !primaryReset)
        primary->resetState();
}

bool Playing::play()
{
    const auto keepAlive = shared_from_this();
    Playable* item = m_engine.getCurrentPlayingItem();
    if (!item) {
        m_engine.nextPlayItem(true);
        item = m_engine.getCurrentPlayingItem();
        if (!item) {
            m_reachedEnd = true;
            stop();
            return false;
        }
    }
    if (!m_engine.isPlayOnAllowed())
        return false;
    executingItemId = item->getId();
    static_cast<void>(item->play());
    return true;
}

void Playing::stop()
{
    if (Playable* item = m_engine.getCurrentPlayingItem())
        item->exitPlay();
    ScriptIterator& position = m_engine.getPlayPosition();
    if (position.getFinished())
        position.reverse();
    m_engine.getDocument()->updateViews(HINT_PLAY_STOPPED, nullptr);
    finishUnattendedRun(*m_engine.getDocument(), m_reachedEnd);
    m_engine.changeState(m_engine.keptState<Idle>());
}

ScriptEngineState* Playing::enter()
{
    const auto keepAlive = shared_from_this();
    // The engine keeps this state from one play to the next: nothing of the last play stays.
    continuePending = false;
    executingItemId = 0;
    m_reachedEnd = false;
    resetBrowsers();
    // The slot comes after every slot connected before this play, as a connection made now would
    // (items connect their own between plays and during them).
    auto& itemPlayed = m_engine.getDocument()->itemPlayedSignal;
    if (!itemPlayedConnection.connected() || m_connectedSignal != &itemPlayed
        || itemPlayed.connectCount() != m_connectsAtConnect) {
        // Counted before: a connect elsewhere meanwhile makes the next play connect anew.
        m_connectsAtConnect = itemPlayed.connectCount() + 1;
        itemPlayedConnection = itemPlayed.connect([this](Playable* item) {
            if (m_listening)
                onComplete(item);
        });
        m_connectedSignal = &itemPlayed;
    }
    m_listening = true;
    static_cast<void>(play());
    return nullptr;
}

void Playing::leave()
{
    executingItemId = 0;
    m_listening = false;
    resetBrowsers();
}

Playable* Playing::getExecutingItem()
{
    if (executingItemId == 0)
        return nullptr;
    ScriptItem* root = m_engine.getDocument()->getScript();
    ScriptItem* found = root ? root->find(executingItemId) : nullptr;
    return found ? found->asPlayable() : nullptr;
}

ScriptEngineState* Playing::tick()
{
    const auto keepAlive = shared_from_this();
    Playable* item = m_engine.getCurrentPlayingItem();
    if (m_engine.getPlayMode() == ScriptEngine::PLAY_SUSPENDED)
        return nullptr;
    if (continuePending) {
        continuePending = false;
        if (item) {
            executingItemId = item->getId();
            static_cast<void>(item->play());
        }
        m_engine.getDocument()->updateViews(HINT_NEXT_ITEM_STARTED, nullptr);
    }
    for (ScriptItem* at = item; at; at = at->getParent()) {
        Playable* playable = at->asPlayable();
        if (!playable)
            break;
        playable->tick();
    }
    return nullptr;
}

std::unique_ptr<Response> Playing::recordResponse(Playable* item)
{
    if (!item) {
        logDebug(log, L"No response recorded:  playing item is NULL");
        return nullptr;
    }
    const std::shared_ptr<BrowseContext> context = BrowseContext::from(item->getLastBrowseContext());
    if (!context) {
        logDebug(log, L"No response recorded:  browse context is NULL");
        return nullptr;
    }
    if (!context->getBrowser()) {
        logDebug(log, L"No response recorded:  browse context Browse is NULL");
        return nullptr;
    }
    if (context->getNavigations().empty() && context->getXMLHttpRequests().empty())
        logDebug(log, L"No response recorded: no navigations found in browse context");
    auto response = std::make_unique<Response>(item->getDocument(), *context);
    static_cast<void>(CheckErrorMaskFilter(*item).accept(*response));
    return response;
}

bool Playing::countWithoutRecord(Playable& item)
{
    if (m_engine.getResponseRecords() != ScriptEngine::ResponseRecords::FailedOnly)
        return false;
    const std::shared_ptr<BrowseContext> context = BrowseContext::from(item.getLastBrowseContext());
    // What a record would carry beyond its counts (errors, answered messages, a passive browse's
    // requests) is kept in one; so is everything about a browse that failed.
    if (!context || !context->getBrowser() || context->isPassive() || context->getErrorFlag()
        || !context->getErrors().empty() || !context->getMessages().empty())
        return false;
    // The counts of a good browse's record: one play of its duration, succeeded.
    Summary counts;
    counts.played(static_cast<std::int32_t>(context->getDurationMs()), true);
    item.getResponses()->countNonRecorded(counts);
    return true;
}

void Playing::onComplete(Playable* item)
{
    const auto keepAlive = shared_from_this();
    logDebug(log, L"Complete signal received");
    PlayDocument& document = *m_engine.getDocument();
    Response* recorded = nullptr;
    PreferenceSource* preferences = document.getPreferences();
    if (item && preferences && preferences->getInt(DISABLE_RESPONSE_RECORDING, 0) == 0 && !countWithoutRecord(*item)) {
        if (std::unique_ptr<Response> response = recordResponse(item))
            recorded = static_cast<Response*>(item->getResponses()->addResponse(item, std::move(response)));
    }
    if (!continuePending) {
        Playable* current = m_engine.getCurrentPlayingItem();
        if (recorded && recorded->getSummary().getFailed() > 0 && current)
            if (JumpAction* action = findErrorAction(*current))
                action->jump(&document);

        bool popped = false;
        if (m_engine.getPlayMode() == ScriptEngine::PLAY_NO_POSITION_INCREMENT) {
            popped = true;
            if (m_engine.getAutoPopMode())
                m_engine.popMode();
        }
        current = m_engine.getCurrentPlayingItem();
        // A single step over a collapsed custom tool plays the tool whole: the unit the item
        // lies in, before play moves on.
        const ScriptItem* unit = m_engine.getPlayMode() == ScriptEngine::PLAY_SINGLE_STEP && current
            ? collapsedCustomAbove(*current)
            : nullptr;
        // A suite, test or step finishes as soon as it starts: a single step goes on into it.
        if ((!isSingleStepDone(current) || opensChildren(item, current)) && m_engine.isPlayOnAllowed() && !popped)
            m_engine.nextPlayItem(true);

        current = m_engine.getCurrentPlayingItem();
        // Out of the unit: the position goes back onto its last item, so that the next single
        // step starts with the item after it, and play stops.
        bool unitDone = false;
        if (unit && current && !unit->find(current->getId()) && item && unit->find(item->getId())) {
            m_engine.setPlayPosition(*item);
            current = m_engine.getCurrentPlayingItem();
            unitDone = true;
        }
        if (!current) {
            logInfo(log, L"Finished playing.");
            m_reachedEnd = true;
            document.pause();
        } else {
            // Play never pauses between a suite, test or step and its first item: it would stop
            // before anything of it played.
            const bool entered = item && current->findUp(item->getId());
            if (!current->getExternalSource().empty())
                logDebug(log, L"Item %d not pausable due to external source", current->getId());
            const bool pausable = current->isAutoPause() && !current->getDisabled()
                && current->getExternalSource().empty() && !entered && !collapsedCustomAbove(*current);
            logDebug(log, L"Pausable = %d.  Deciding whether to play on", pausable ? 1 : 0);
            if (pausable && !document.shouldPlayThrough(current)) {
                logInfo(log, L"Pausing for Step %d", current->getId());
                if (m_engine.isPlayOnAllowed())
                    document.pause();
            } else if ((!isSingleStepDone(current) || entered) && m_engine.isPlayOnAllowed()) {
                logDebug(log, L"Continuing play due to DocumentComplete event in browser");
                continuePending = true;
            } else if (m_engine.isPlayOnAllowed()) {
                // The single step is done: play ends here, as it does at a step.
                logInfo(log, L"Single step done at item %d", current->getId());
                document.pause();
            }
            if (m_engine.isBreakPointSet(current->getId())) {
                m_engine.setPlayMode(ScriptEngine::PLAY_SUSPENDED);
                continuePending = false;
                logInfo(log, L"Suspending play due to breakpoint");
            }
            if (unitDone && continuePending) {
                logInfo(log, L"Stopping due to finishing custom item in single step mode");
                continuePending = false;
                if (m_engine.isPlayOnAllowed())
                    document.pause();
            }
        }
    }
    // Before the browsers are reset: the automatic variables are read from the page just shown.
    if (VariableHost* host = VariableHost::hostOf(&document))
        host->updateAutomaticVariables();
    resetBrowsers();
    document.updateViews(HINT_ITEM_FINISHED, item);
    document.updateViews(HINT_PAGE_CHANGED, nullptr);
    logDebug(log, L"Exiting complete signal => continue = %d", continuePending ? 1 : 0);
}

bool Playing::opensChildren(Playable* finished, Playable* current)
{
    return finished && finished == current && finished->isAutoPause() && finished->getChildCount() > 0;
}

bool Playing::isSingleStepDone(Playable* item) const
{
    if (!item || m_engine.getPlayMode() != ScriptEngine::PLAY_SINGLE_STEP)
        return false;
    // A collapsed custom tool plays as one unit: the step is done only outside one.
    if (dynamic_cast<const Custom*>(item)) {
        HandlerFactory* factory = findHandlerFactory(*m_engine.getDocument());
        return !factory || !CustomHandler::isCollapsed(*factory, *item);
    }
    return collapsedCustomAbove(*item) == nullptr;
}

const ScriptItem* Playing::collapsedCustomAbove(const ScriptItem& item) const
{
    HandlerFactory* factory = findHandlerFactory(*m_engine.getDocument());
    if (!factory)
        return nullptr;
    for (const ScriptItem* up = item.getParent(); up; up = up->getParent())
        if (dynamic_cast<const Custom*>(up) && CustomHandler::isCollapsed(*factory, *up))
            return up;
    return nullptr;
}

bool Playing::writeExitSummary(ScriptDocument& document, const std::wstring& path)
{
    auto* summarized = dynamic_cast<Summarizable*>(document.getScript());
    try {
        if (summarized) {
            const Summary& summary = summarized->getSummary();
            // The one atomic save: never a truncated file, and a link is followed only where the
            // kernel would follow it.
            MiscUtils::writeFileReplacing(std::filesystem::path(path), [&](std::ostream& file) {
                file << SUMMARY_HEADER << SUMMARY_LINE_END
                     << toUtf8(format(L"%d,%d,%d,%d,%d,%d", summary.getPlayed(), summary.getSucceeded(),
                            summary.getFailed(), summary.getWarnings(), summary.getAssertions(),
                            summary.getTimeouts()));
            });
            return true;
        }
    } catch (const std::exception& e) {
        logError(log, L"%s", e.what());
    }
    // Unattended runs must still end: a summary that cannot be written is logged, not thrown.
    logError(log, L"Unable to write the exit summary to %s", path);
    return false;
}

} // namespace ostrel
