#pragma once
// What the automation object offers scripts as objects, in the form another program on the
// session bus can take: the interface "org.ostrel.Ostrel2.Objects" beside "org.ostrel.Ostrel2" on
// "/Document", with the root item ("script"), the newest response of an item ("getResponse") and
// "AutoCompleteSaveForm" taking or giving the items' object paths (ItemBusObjects). GUI thread only.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

namespace ostrel {

class OstrelAutomation;

class DocumentBusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ostrel.Ostrel2.Objects")
    Q_PROPERTY(QDBusObjectPath script READ script)
public:
    // Owned by `automation` (Qt's parent), which it serves.
    explicit DocumentBusAdaptor(OstrelAutomation& automation);

    [[nodiscard]] QDBusObjectPath script() const;

public Q_SLOTS:
    // The newest response recorded under the item; "/" for none.
    QDBusObjectPath getResponse(int id);
    // Only logs that it was called.
    void AutoCompleteSaveForm(const QDBusObjectPath& form);

private:
    OstrelAutomation& m_automation;
};

} // namespace ostrel
