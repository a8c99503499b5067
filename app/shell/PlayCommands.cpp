/*
 * Drives play through the document's script engine and keeps the little state that play needs
 * between calls. The current step and the play scope are held as ids and looked up in the script
 * at each use, so no pointer to a tree item is kept here. Pending timers share a single mode
 * pushed on the engine for as long as at least one is left. The load-test side is asked for
 * through the document at each use, and its work is skipped when there is none.
 */
#include "app/shell/PlayCommands.h"

#include "app/browserhost/Playing.h"
#include "app/shell/TreeWalk.h"
#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/ItemHandler.h"
#include "base/Logging.h"
#include "core/browser/BrowserDocument.h"
#include "core/engine/LoadTestHost.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"

namespace ostrel {

namespace {
log4cpp::Category& playCommandsLog = logCategory("COstrelDoc");
constexpr std::wstring_view COUNTED_THREADS = L"Counted %d threads executing in ThreadItem %d (0x%x)";
constexpr std::wstring_view CHANGING_TO_PAUSED = L"Changing to PAUSED state";
constexpr std::wstring_view CHANGING_TO_STOPPED = L"Changing to STOPPED state";
constexpr std::wstring_view STOPPING_THREADS = L"Sending stop signal to all Threads";
constexpr std::wstring_view ADDING_TIMER = L"Adding pending timer %d";
constexpr std::wstring_view REMOVING_TIMER = L"Removing pending timer %d (%d remaining)";
constexpr std::wstring_view TIMERS_EXPIRED = L"All pending timers expired: Popping PlayMode.";
} // namespace

void PlayCommands::pause()
{
    logInfo(playCommandsLog, CHANGING_TO_PAUSED);
    // Unlike stop(), this leaves the play mode, the play scope and the load-test workers as they
    // are.
    m_document.getScriptEngine()->getCurrentState().stop();
}

void PlayCommands::stop()
{
    ScriptEngine& engine = *m_document.getScriptEngine();
    if (engine.isPlaying()) {
        logInfo(playCommandsLog, CHANGING_TO_STOPPED);
        // The mode is set first, so it is already in force when the state handles the stop.
        engine.setPlayMode(ScriptEngine::PLAY_STEP);
        engine.getCurrentState().stop();
        // The scope ends with the play it was set for, so the next play covers the whole script
        // unless a new scope is set.
        m_playScopeId = 0;
    } else {
        engine.getCurrentState().stop();
    }
    // Also while idle: workers of a thread item outlive the play that started them.
    logInfo(playCommandsLog, STOPPING_THREADS);
    // The walk offers items whatever their class and leaves it to the host to know which of them
    // have workers.
    if (LoadTestHost* loadTest = m_document.find<LoadTestHost>())
        walkTree(*m_document.getScript(), [loadTest](ScriptItem& item) { loadTest->stopWorkers(item); });
    // Sent after an idle stop as well, since workers may have been stopped then.
    m_document.updateViews(hints::PLAY_STOPPED, nullptr);
}

void PlayCommands::setCurrentStep(Step* step)
{
    if (step)
        m_currentStepId = step->getId();
}

Step* PlayCommands::getCurrentStep()
{
    // The field starts at -1, so a negative id means that no step has been set yet.
    if (m_currentStepId < 0)
        return nullptr;
    // An id that belongs to an item of another class gives null through the cast.
    return dynamic_cast<Step*>(m_document.getScript()->find(m_currentStepId));
}

ScriptItem* PlayCommands::getPlayScopeItem()
{
    return m_playScopeId == 0 ? nullptr : m_document.getScript()->find(m_playScopeId);
}

// A scope, when its item is found, decides alone: with scope 12, an item below 12 is played
// through, while item 12 itself and items outside it are not. The later rules about custom items
// and inherited steps apply only without a scope.
bool PlayCommands::shouldPlayThrough(ScriptItem* item)
{
    if (!item)
        return false;
    if (ScriptItem* scope = getPlayScopeItem())
        return item != scope && item->findUp(scope->getId());
    if (hasAncestorOfClass(*item, CUSTOM_ITEM_CLASS))
        return true;
    // The item itself is tested here because findInheritedParentStep starts one level higher.
    if (Step* step = stepOf(item); step && step->getIsInherited())
        return true;
    return findInheritedParentStep(item) != nullptr;
}

Step* PlayCommands::findInheritedParentStep(ScriptItem* item)
{
    // Starting at the parent keeps an inherited step from finding itself; a null item ends the
    // loop at once.
    for (ScriptItem* parent = item ? item->getParent() : nullptr; parent; parent = parent->getParent())
        if (Step* step = stepOf(parent); step && step->getIsInherited())
            return step;
    return nullptr;
}

CheckPlayHost::NewBrowseSignal& PlayCommands::getNewBrowseSignal() { return m_newBrowse; }

void PlayCommands::addPendingTimer(long id)
{
    logDebug(playCommandsLog, ADDING_TIMER, id);
    // Must be tested before the insert, as only the change from no timer to one pushes the mode.
    // Adding 5, 7 and 5 again pushes once and leaves two ids, so removing 5 and then 7 pops once.
    if (m_pendingTimers.empty())
        m_document.getScriptEngine()->pushMode(ScriptEngine::PLAY_TIMER_WAIT);
    m_pendingTimers.insert(id);
}

std::size_t PlayCommands::removePendingTimer(long id)
{
    // An id that is not pending must not reach the pop below: with the set already empty, it would
    // pop a mode that no timer pushed.
    if (m_pendingTimers.erase(id) == 0)
        return m_pendingTimers.size();
    logDebug(playCommandsLog, REMOVING_TIMER, id, m_pendingTimers.size());
    if (m_pendingTimers.empty()) {
        logDebug(playCommandsLog, TIMERS_EXPIRED);
        m_document.getScriptEngine()->popMode();
    }
    return m_pendingTimers.size();
}

void PlayCommands::completePlayingItem(Playable* item)
{
    if (auto* playing = dynamic_cast<Playing*>(&m_document.getScriptEngine()->getCurrentState()))
        playing->onComplete(item);
}

void PlayCommands::postResult(long id)
{
    if (LoadTestHost* loadTest = m_document.find<LoadTestHost>())
        loadTest->postResult(id);
}

std::optional<bool> PlayCommands::showFailureSheet(AssertionFailure& record)
{
    // An empty result means that no sheet was shown, which callers must keep apart from a false
    // returned by the sheet.
    if (!m_sheetBrowser || m_document.get<BrowserDocument>().getPrimaryBrowser() != m_sheetBrowser)
        return std::nullopt;
    HandlerFactory* factory = findHandlerFactory(m_document);
    // The handler is owned here and lives until its page has closed.
    const std::unique_ptr<ItemHandler> handler = factory ? factory->createHandler(record) : nullptr;
    if (!handler)
        return std::nullopt;
    return handler->showOwnPageAlone(record, std::wstring(Assertion::SHEET_TITLE));
}

// Sessions pending, running or stopping in the thread items of the tree (recorded responses hold
// none, so their containers are not entered).
int PlayCommands::getThreadCount()
{
    int count = 0;
    LoadTestHost* loadTest = m_document.find<LoadTestHost>();
    if (!loadTest)
        return 0;
    walkTree(*m_document.getScript(), [loadTest, &count](ScriptItem& item) {
        if (dynamic_cast<ResponsesItem*>(&item))
            return false;
        // An empty optional marks an item the host does not count; a count of zero is still
        // logged.
        if (const std::optional<int> executing = loadTest->countExecutingWorkers(item)) {
            logDebug(playCommandsLog, COUNTED_THREADS, *executing, item.getId(), logAddress(&item));
            count += *executing;
        }
        return true;
    });
    return count;
}

} // namespace ostrel
