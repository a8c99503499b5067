#include "app/shell/RecordCommands.h"

#include "app/shell/OstrelDoc.h"

namespace ostrel {

void RecordCommands::popRecordMode()
{
    if (!m_recordModeStack.empty())
        m_recordModeStack.pop_back();
}

// The browser view attaches its page event handlers itself when it sees navigation mode switched
// on (it is told through the recording-switched hint).
void RecordCommands::setRecordMode(bool navigations)
{
    m_recordModeStack.clear();
    if (navigations)
        m_recordModeStack.push_back(1);
}

bool RecordCommands::isNavigationRecordMode() const { return areRecordKeysHeld() || isNavigationRecordModeChosen(); }

RecordingHost::BrowseSignal& RecordCommands::getNewBrowseSignal() { return m_document.newBrowseSignal; }

RecordingHost::BrowseSignal& RecordCommands::getPassiveNavigationSignal() { return m_document.passiveNavigationSignal; }

Step* RecordCommands::getRecordingStep() { return m_document.play().getCurrentStep(); }

void RecordCommands::resetBrowsers() { m_document.browsers().reset(); }

void RecordCommands::forgetItem(ScriptItem& item)
{
    if (m_document.m_itemForgetter)
        m_document.m_itemForgetter(item);
}

void RecordCommands::setModifiedFlag(bool modified) { m_document.setModifiedFlag(modified); }

void RecordCommands::updateAutomaticVariables() { m_document.updateAutomaticVariables(); }

LoadedFormStates& RecordCommands::getLoadedFormStates() { return m_document.browsers().getLoadedFormStates(); }

} // namespace ostrel
