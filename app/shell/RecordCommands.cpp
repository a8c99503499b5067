/*
 * Keeps the stack of record modes and passes the other recording requests on to the document's
 * parts. Only the top of the stack counts, and held record keys override it without changing it.
 * An empty stack means requests are recorded.
 */
#include "app/shell/RecordCommands.h"

#include "app/items/save/SaveHost.h"
#include "app/items/variables/VariableHost.h"
#include "app/shell/DocumentBrowsers.h"
#include "app/shell/PlayCommands.h"

namespace ostrel {

void RecordCommands::popRecordMode()
{
    // An unmatched pop is harmless; pop_back on an empty vector would be undefined.
    if (!m_recordModeStack.empty())
        m_recordModeStack.pop_back();
}

// The browser view attaches its page event handlers itself when it sees navigation mode switched
// on (it is told through the recording-switched hint).
void RecordCommands::setRecordMode(bool navigations)
{
    // Drops every pushed mode, so a later pop does not bring back one chosen before this call.
    m_recordModeStack.clear();
    if (navigations)
        m_recordModeStack.push_back(1);
}

bool RecordCommands::isNavigationRecordMode() const { return areRecordKeysHeld() || isNavigationRecordModeChosen(); }

RecordingHost::BrowseSignal& RecordCommands::getNewBrowseSignal() { return m_parts.newBrowse; }

RecordingHost::BrowseSignal& RecordCommands::getPassiveNavigationSignal() { return m_parts.passiveNavigation; }

Step* RecordCommands::getRecordingStep() { return m_parts.play.getCurrentStep(); }

void RecordCommands::resetBrowsers() { m_parts.browsers.reset(); }

void RecordCommands::forgetItem(ScriptItem& item)
{
    // The hook is held by reference, so one the document assigns after construction is used too.
    if (m_parts.itemForgetter)
        m_parts.itemForgetter(item);
}

void RecordCommands::setModifiedFlag(bool modified) { m_parts.saving.setModifiedFlag(modified); }

void RecordCommands::updateAutomaticVariables() { m_parts.variables.updateAutomaticVariables(); }

LoadedFormStates& RecordCommands::getLoadedFormStates() { return m_parts.browsers.getLoadedFormStates(); }

} // namespace ostrel
