#pragma once
// The script's items on the session bus, so that another program of the user can do with them
// what a plug-in's script does with "ostrel.script": each item is the object "/Items/<id>" with the
// interface "org.ostrel.Item" (get, set, find, at, removeAt; the properties next, parent, length
// and id, an item given as its object path, "/" for none), and the root's references are
// "/Items/<root id>/References" with "org.ostrel.References" (add, addProvider). Nothing is kept
// per item: a call looks its item up by id, so a path whose item went answers as an item that is
// not there. GUI thread only (the bus delivers there).

#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <functional>

namespace ostrel {

class ScriptDocument;

class ItemBusObjects : public QDBusVirtualObject {
    Q_OBJECT
public:
    // Where the items hang on the bus.
    static constexpr const char* ROOT_PATH = "/Items";
    static constexpr const char* ITEM_INTERFACE = "org.ostrel.Item";
    static constexpr const char* REFERENCES_INTERFACE = "org.ostrel.References";

    // `document` gives the document at each call: the window's document of that moment.
    explicit ItemBusObjects(std::function<ScriptDocument&()> document);

    // The path of the item with that id; "/" for an id below 1 (no item).
    [[nodiscard]] static QDBusObjectPath pathOf(long id);
    // The path of the item object a script call answered with (it is deleted); "/" for null.
    [[nodiscard]] static QDBusObjectPath pathOf(QObject* itemObject);

    [[nodiscard]] QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    std::function<ScriptDocument&()> m_document;
};

} // namespace ostrel
