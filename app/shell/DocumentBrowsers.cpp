/*
 * Finds the browser that a window name, a position or the active state stands for, and resets the
 * browsers together. The primary browser is held beside the list, so it is reset separately and
 * stands in when the list has no active one. find, getActive and reset use the list unchecked and
 * must not be called after destroyList.
 */
#include "app/shell/DocumentBrowsers.h"

#include "app/browserhost/LoadedFormStates.h"
#include "app/shell/DocumentVariables.h"
#include "base/Logging.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserList.h"
#include "core/browser/OperationResult.h"
#include "core/browser/Response.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/VariableExpansion.h"

#include <iterator>
#include <utility>

namespace ostrel {

namespace {
// The document's category: these lines have always been the document's.
log4cpp::Category& documentBrowsersLog = logCategory("COstrelDoc");
constexpr std::wstring_view RESOLVING_TARGET = L"Resolving target window from name %s";
constexpr std::wstring_view INVALID_TARGET = L"Invalid target browser specified: %s";
constexpr std::wstring_view ACTIVE_NOT_FOUND = L"Active window not found: returning primary";
} // namespace

DocumentBrowsers::DocumentBrowsers()
    : m_list(std::make_unique<BrowserList>())
    , m_loadedFormStates(std::make_unique<LoadedFormStates>())
{
}

DocumentBrowsers::~DocumentBrowsers() = default;

void DocumentBrowsers::destroyList() { m_list.reset(); }

Browser* DocumentBrowsers::find(std::wstring_view windowName)
{
    logDebug(documentBrowsersLog, RESOLVING_TARGET, windowName);
    // Positions count from 0: ":0" is the first browser and ":2" needs a list of at least three.
    if (!windowName.empty() && windowName.front() == L':') {
        int position = -1;
        if (parseDecimal(windowName.substr(1), position) && position >= 0
            && m_list->size() > static_cast<std::size_t>(position))
            return *std::next(m_list->begin(), position);
        // Reached for ":x", ":-1" or a position past the end. The warning needs an item being
        // played; either way the whole text, colon included, is then looked up as a window name.
        if (Playable* playing = m_engine && m_engine->isPlaying() ? m_engine->getCurrentPlayingItem() : nullptr)
            playing->warning(INVALID_TARGET, windowName);
    }
    return m_list->findByWindowName(std::wstring(windowName));
}

Browser* DocumentBrowsers::getActive()
{
    if (Browser* active = m_list->getActiveBrowser())
        return active;
    logDebug(documentBrowsersLog, ACTIVE_NOT_FOUND);
    return m_primary;
}

void DocumentBrowsers::reset()
{
    if (m_primary)
        m_primary->resetState();
    m_list->reset();
}

// Leaves null behind, so a result is handed out once.
std::shared_ptr<OperationResult> DocumentBrowsers::takeScriptResult() { return std::exchange(m_scriptResult, nullptr); }

} // namespace ostrel
