/*
 * Puts the automation object, an adaptor and the script's item tree on the session bus, all from
 * the constructor, and takes them off in the destructor. The objects are registered before the
 * names, so a program that finds a name can already reach what stands behind it. A failed step
 * ends the constructor with m_registered still false, except that losing the items or the common
 * name is tolerated.
 */
#include "ui/automation/AutomationBus.h"

#include "ui/automation/DocumentBusAdaptor.h"
#include "ui/automation/ItemBusObjects.h"
#include "ui/automation/OstrelAutomation.h"
#include "base/Logging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <log4cpp/Category.hh>

#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

log4cpp::Category& AutomationBus::log = logCategory("AutomationBus");

namespace {

QString commonName() { return QString::fromLatin1(AutomationBus::SERVICE); }

bool hasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // The usual place of a user's bus: a runtime directory of /run/user/1000 gives
    // /run/user/1000/bus, which must exist and be a socket. The empty check keeps an unset
    // variable from testing "/bus" at the root.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat status { };
    return !runtime.isEmpty() && ::stat((runtime + QStringLiteral("/bus")).toLocal8Bit().constData(), &status) == 0
        && S_ISSOCK(status.st_mode);
}

} // namespace

QString AutomationBus::processService(long long pid)
{
    // Process 4711 gives "org.ostrel.Ostrel.p4711". The letter is needed because no part of a bus
    // name may begin with a digit.
    return commonName() + QStringLiteral(".p") + QString::number(pid);
}

AutomationBus::AutomationBus(OstrelAutomation& automation)
{
    // Only a bus the session announces: without one the bus library would start a daemon of its
    // own on an X display, which outlives the program.
    if (!hasSessionBus()) {
        logInfo(log, L"No session bus: other programs cannot drive this one");
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logInfo(log, L"No session bus: other programs cannot drive this one (%s)",
            bus.lastError().message().toStdWString());
        return;
    }
    // What answers with items goes through an adaptor of its own: the bus has no type for a script's object.
    new DocumentBusAdaptor(automation); // owned by the automation object
    const auto options
        = QDBusConnection::ExportAllInvokables | QDBusConnection::ExportAllProperties | QDBusConnection::ExportAdaptors;
    if (!bus.registerObject(QString::fromLatin1(OBJECT_PATH), &automation, options)) {
        logWarn(log, L"The automation object could not be put on the session bus: %s",
            bus.lastError().message().toStdWString());
        return;
    }
    // The callable asks for the script document at each call instead of keeping a reference to
    // one. It holds `automation` by reference, one reason why that must live longer.
    m_items
        = std::make_unique<ItemBusObjects>([&automation]() -> ScriptDocument& { return automation.scriptDocument(); });
    // SubPath lets this single object answer for the paths below the root as well. A failure here
    // is only logged, and the automation object is still offered.
    if (!bus.registerVirtualObject(
            QString::fromLatin1(ItemBusObjects::ROOT_PATH), m_items.get(), QDBusConnection::SubPath))
        logWarn(log, L"The script's items could not be put on the session bus: %s",
            bus.lastError().message().toStdWString());
    m_processName = processService(::getpid());
    if (!bus.registerService(m_processName)) {
        logWarn(log, L"The name %s could not be taken on the session bus: %s", m_processName.toStdWString(),
            bus.lastError().message().toStdWString());
        // Without its name the process gives up the bus, so both paths are withdrawn; the
        // destructor will not do it while m_registered is false.
        bus.unregisterObject(QString::fromLatin1(OBJECT_PATH));
        bus.unregisterObject(QString::fromLatin1(ItemBusObjects::ROOT_PATH), QDBusConnection::UnregisterTree);
        return;
    }
    m_registered = true;
    // The first instance answers to the common name as well; later ones keep their own only.
    const auto reply = bus.interface()->registerService(
        commonName(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // With DontQueueService a name already held is refused at once rather than waited for, so an
    // instance that misses it here does not inherit it later.
    m_ownsCommonName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    logInfo(log, L"Other programs of this user reach the program on the session bus as %s%s",
        m_processName.toStdWString(), std::wstring(m_ownsCommonName ? L" and " + commonName().toStdWString() : L""));
}

AutomationBus::~AutomationBus()
{
    if (!m_registered)
        return;
    // sessionBus() hands back the same shared connection the constructor used. The items are
    // unregistered in this body because m_items is destroyed right after it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_ownsCommonName)
        bus.unregisterService(commonName());
    bus.unregisterService(m_processName);
    bus.unregisterObject(QString::fromLatin1(OBJECT_PATH));
    bus.unregisterObject(QString::fromLatin1(ItemBusObjects::ROOT_PATH), QDBusConnection::UnregisterTree);
}

} // namespace ostrel
