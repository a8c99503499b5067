/*
 * Serves the object-valued members by forwarding to the automation object and turning the item it
 * answers into a bus path with ItemBusObjects::pathOf.
 */
#include "ui/automation/DocumentBusAdaptor.h"

#include "ui/automation/ItemBusObjects.h"
#include "ui/automation/OstrelAutomation.h"
#include "base/Logging.h"

#include <log4cpp/Category.hh>

namespace ostrel {

// Passing the automation object as parent attaches the adaptor to it, which is how ExportAdaptors
// finds it.
DocumentBusAdaptor::DocumentBusAdaptor(OstrelAutomation& automation)
    : QDBusAbstractAdaptor(&automation)
    , m_automation(automation)
{
}

QDBusObjectPath DocumentBusAdaptor::script() const { return ItemBusObjects::pathOf(m_automation.script()); }

QDBusObjectPath DocumentBusAdaptor::getResponse(int id) { return ItemBusObjects::pathOf(m_automation.getResponse(id)); }

void DocumentBusAdaptor::AutoCompleteSaveForm(const QDBusObjectPath& form)
{
    logInfo(OstrelAutomation::log, L"AutoCompleteSaveForm called on form %s", form.path().toStdWString());
}

} // namespace ostrel
