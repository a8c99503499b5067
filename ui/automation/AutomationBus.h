#pragma once
// Puts the program's automation object on the user's session bus, so that the user's other
// programs can drive it: under the per-process name "org.ostrel.Ostrel.p<pid>" (a scheduled or
// started child is found by its process id) and, when no other instance holds it yet, under
// "org.ostrel.Ostrel", at the object path "/Document" (the interface "org.ostrel.Ostrel2", and
// "org.ostrel.Ostrel2.Objects" for what answers with items), and the script's items below "/Items". Only the session
// bus: the system bus would reach the program from other users' processes. Without a session bus the program runs on
// and says so in the log. GUI thread only.

#include <QString>

#include <memory>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ItemBusObjects;
class OstrelAutomation;

class AutomationBus {
public:
    static constexpr const char* SERVICE = "org.ostrel.Ostrel";
    static constexpr const char* OBJECT_PATH = "/Document";

    // `automation` must outlive this object; it is taken off the bus when this object goes.
    explicit AutomationBus(OstrelAutomation& automation);
    AutomationBus(const AutomationBus&) = delete;
    AutomationBus& operator=(const AutomationBus&) = delete;
    ~AutomationBus();

    // The per-process name of the program with that process id.
    [[nodiscard]] static QString processService(long long pid);
    // Whether the object is on the bus.
    [[nodiscard]] bool isRegistered() const { return m_registered; }

    static log4cpp::Category& log;

private:
    bool m_registered = false;
    bool m_ownsCommonName = false;
    QString m_processName;
    std::unique_ptr<ItemBusObjects> m_items;
};

} // namespace ostrel
