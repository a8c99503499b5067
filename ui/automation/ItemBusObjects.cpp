/*
 * Translates D-Bus method calls on item paths into calls on short-lived automation objects and
 * sends back their results. handleMessage() has targetOf() split the path into an item id and a
 * flag for the references, then builds an ItemAutomation or a ReferencesAutomation on the stack
 * for this one message. itemCall(), itemPropertyCall() and referencesCall() choose the method by
 * name and compare the signature before they read an argument. Items in results become object
 * paths through pathOf(), which also disposes of the wrapper object.
 */
#include "ui/automation/ItemBusObjects.h"

#include "ui/automation/ItemAutomation.h"
#include "ui/automation/ReferencesAutomation.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <memory>
#include <optional>
#include <utility>

namespace ostrel {

namespace {

constexpr const char* PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties";
constexpr const char* INTROSPECTABLE_INTERFACE = "org.freedesktop.DBus.Introspectable";
// The only name accepted after the id in a path; targetOf() refuses others.
constexpr const char* REFERENCES_NODE = "References";

// The interfaces of an item's object and of the references' object, as the bus describes them.
constexpr const char* ITEM_XML = R"(  <interface name="org.ostrel.Item">
    <method name="get"><arg name="name" type="s" direction="in"/><arg type="s" direction="out"/></method>
    <method name="set"><arg name="name" type="s" direction="in"/><arg name="value" type="s" direction="in"/><arg type="b" direction="out"/></method>
    <method name="find"><arg name="id" type="i" direction="in"/><arg type="o" direction="out"/></method>
    <method name="at"><arg name="index" type="i" direction="in"/><arg type="o" direction="out"/></method>
    <method name="removeAt"><arg name="index" type="i" direction="in"/><arg type="i" direction="out"/></method>
    <property name="next" type="o" access="readwrite"/>
    <property name="parent" type="o" access="readwrite"/>
    <property name="length" type="i" access="readwrite"/>
    <property name="id" type="i" access="readwrite"/>
  </interface>
)";
// The argument types written here have to agree with the signatures that referencesCall()
// compares: three inputs of type s for add are the "sss" tested there. A change to one side alone
// would advertise a call that is then refused.
constexpr const char* REFERENCES_XML = R"(  <interface name="org.ostrel.References">
    <method name="add"><arg name="referenceId" type="s" direction="in"/><arg name="type" type="s" direction="in"/><arg name="title" type="s" direction="in"/><arg type="i" direction="out"/></method>
    <method name="addProvider"><arg name="name" type="s" direction="in"/><arg name="provider" type="s" direction="in"/><arg type="i" direction="out"/></method>
  </interface>
)";
// Appended by handleMessage() and not by introspect(), since it applies to items and references
// alike.
constexpr const char* INTROSPECTABLE_XML = R"(  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml_data" type="s" direction="out"/></method>
  </interface>
)";
// Described for items only: the references' interface has no properties, and referencesCall()
// answers this interface with an unknown method error.
constexpr const char* PROPERTIES_XML = R"(  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg name="interface_name" type="s" direction="in"/><arg name="property_name" type="s" direction="in"/><arg name="value" type="v" direction="out"/></method>
    <method name="Set"><arg name="interface_name" type="s" direction="in"/><arg name="property_name" type="s" direction="in"/><arg name="value" type="v" direction="in"/></method>
    <method name="GetAll"><arg name="interface_name" type="s" direction="in"/><arg name="values" type="a{sv}" direction="out"/></method>
  </interface>
)";

// Where a path points: an item, the root's references, or nothing of ours.
struct Target {
    // Stays 0 only in a default object; targetOf() gives out ids from 1 upwards.
    long id = 0;
    bool references = false;
};

// Judges the shape of the path alone and does not ask whether the item exists. "/Items/12" gives
// id 12, and "/Items/12/References" gives id 12 with the references flag. "/Items", "/Items/0",
// "/Items/abc" and "/Items/12/other" give nothing.
std::optional<Target> targetOf(const QString& path)
{
    const QString root = QString::fromLatin1(ItemBusObjects::ROOT_PATH);
    if (!path.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    // The part after "/Items/" is split with empty parts kept, so there is always a first part to
    // read. "/Items/" yields one empty part, which is no number, and "/Items/12/" yields "12" and
    // an empty part, which is not the references' name.
    const QStringList parts = path.mid(root.size() + 1).split(QLatin1Char('/'));
    bool number = false;
    const long id = parts.front().toLong(&number);
    if (!number || id < 1 || parts.size() > 2 || (parts.size() == 2 && parts.back() != QLatin1String(REFERENCES_NODE)))
        return std::nullopt;
    return Target { id, parts.size() == 2 };
}

// For a method that exists but was called with other argument types. unknownMethod() is the answer
// when the name or the interface does not fit at all.
QDBusMessage invalidArguments(const QDBusMessage& call)
{
    return call.createErrorReply(QDBusError::InvalidArgs,
        QStringLiteral("Arguments of signature \"%1\" do not fit %2").arg(call.signature(), call.member()));
}

QDBusMessage unknownMethod(const QDBusMessage& call)
{
    return call.createErrorReply(QDBusError::UnknownMethod,
        QStringLiteral("No method %1.%2 at %3").arg(call.interface(), call.member(), call.path()));
}

// Built anew for each request, so the values are those of the moment. For an item that is gone,
// next and parent are "/", length is 0 and id is still the number from the path. The paths are
// wrapped with fromValue so that they travel as object paths and not as strings.
QVariantMap itemProperties(const ItemAutomation& item)
{
    return {
        { QStringLiteral("next"), QVariant::fromValue(ItemBusObjects::pathOf(item.next())) },
        { QStringLiteral("parent"), QVariant::fromValue(ItemBusObjects::pathOf(item.parentItem())) },
        { QStringLiteral("length"), item.length() },
        { QStringLiteral("id"), item.id() },
    };
}

// A call of the Properties interface on an item.
QDBusMessage itemPropertyCall(ItemAutomation& item, const QDBusMessage& call)
{
    const QVariantList arguments = call.arguments();
    const QString member = call.member();
    // The signature is part of the condition here and below, which is what makes the at() calls on
    // the arguments valid. A foreign interface name gets an empty map, not an error.
    if (member == QLatin1String("GetAll") && call.signature() == QLatin1String("s"))
        return call.createReply(QVariant::fromValue(
            arguments.at(0).toString() == QLatin1String(ItemBusObjects::ITEM_INTERFACE) ? itemProperties(item)
                                                                                        : QVariantMap()));
    if (member == QLatin1String("Get") && call.signature() == QLatin1String("ss")) {
        const QVariantMap properties = itemProperties(item);
        const auto found = properties.find(arguments.at(1).toString());
        // The end test comes before the iterator is read below. Unlike GetAll, a foreign interface
        // name is an error here.
        if (arguments.at(0).toString() != QLatin1String(ItemBusObjects::ITEM_INTERFACE) || found == properties.end())
            return call.createErrorReply(QDBusError::UnknownProperty,
                QStringLiteral("No property %1.%2").arg(arguments.at(0).toString(), arguments.at(1).toString()));
        // Get answers with type v, so the value needs the QDBusVariant wrapper; without it the
        // bare string or number would be sent.
        return call.createReply(QVariant::fromValue(QDBusVariant(*found)));
    }
    if (member == QLatin1String("Set") && call.signature() == QLatin1String("ssv")) {
        // As for scripts: next and parent are refused with a warning, length and id stay.
        const QString name = arguments.at(1).toString();
        if (name == QLatin1String("next"))
            item.setNext(nullptr);
        else if (name == QLatin1String("parent"))
            item.setParentItem(nullptr);
        return call.createReply();
    }
    // Reached when no branch above matched both name and signature: a known name then means wrong
    // arguments, another name an unknown method.
    return member == QLatin1String("Get") || member == QLatin1String("GetAll") || member == QLatin1String("Set")
        ? invalidArguments(call)
        : unknownMethod(call);
}

QDBusMessage itemCall(ItemAutomation& item, const QDBusMessage& call)
{
    if (call.interface() == QLatin1String(PROPERTIES_INTERFACE))
        return itemPropertyCall(item, call);
    // D-Bus lets a caller leave the interface out, so an empty one is taken as the item's own. The
    // Properties interface has to be named, though: names are compared with their case, so "Get"
    // without an interface does not match "get" and ends as an unknown method.
    if (!call.interface().isEmpty() && call.interface() != QLatin1String(ItemBusObjects::ITEM_INTERFACE))
        return unknownMethod(call);
    // The arguments are read only in branches whose signature matched: "ss" guarantees two
    // entries, "i" guarantees one that holds an int.
    const QVariantList arguments = call.arguments();
    const QString member = call.member();
    const QString signature = call.signature();
    if (member == QLatin1String("get"))
        return signature == QLatin1String("s") ? call.createReply(item.get(arguments.at(0).toString()))
                                               : invalidArguments(call);
    if (member == QLatin1String("set"))
        return signature == QLatin1String("ss")
            ? call.createReply(item.set(arguments.at(0).toString(), arguments.at(1).toString()))
            : invalidArguments(call);
    if (member == QLatin1String("find"))
        return signature == QLatin1String("i")
            ? call.createReply(QVariant::fromValue(ItemBusObjects::pathOf(item.find(arguments.at(0).toInt()))))
            : invalidArguments(call);
    if (member == QLatin1String("at"))
        return signature == QLatin1String("i")
            ? call.createReply(QVariant::fromValue(ItemBusObjects::pathOf(item.at(arguments.at(0).toInt()))))
            : invalidArguments(call);
    if (member == QLatin1String("removeAt"))
        return signature == QLatin1String("i") ? call.createReply(item.removeAt(arguments.at(0).toInt()))
                                               : invalidArguments(call);
    return unknownMethod(call);
}

QDBusMessage referencesCall(ReferencesAutomation& references, const QDBusMessage& call)
{
    // An empty interface is accepted, as in itemCall().
    if (!call.interface().isEmpty() && call.interface() != QLatin1String(ItemBusObjects::REFERENCES_INTERFACE))
        return unknownMethod(call);
    const QVariantList arguments = call.arguments();
    if (call.member() == QLatin1String("add"))
        return call.signature() == QLatin1String("sss") ? call.createReply(
                   references.add(arguments.at(0).toString(), arguments.at(1).toString(), arguments.at(2).toString()))
                                                        : invalidArguments(call);
    if (call.member() == QLatin1String("addProvider"))
        return call.signature() == QLatin1String("ss")
            ? call.createReply(references.addProvider(arguments.at(0).toString(), arguments.at(1).toString()))
            : invalidArguments(call);
    return unknownMethod(call);
}

} // namespace

ItemBusObjects::ItemBusObjects(std::function<ScriptDocument&()> document)
    : m_document(std::move(document))
{
}

// The path "/" stands for no item because D-Bus has no empty object path. An id of 12 gives
// "/Items/12", which targetOf() reads back as 12.
QDBusObjectPath ItemBusObjects::pathOf(long id)
{
    return QDBusObjectPath(
        id < 1 ? QStringLiteral("/") : QStringLiteral("%1/%2").arg(QLatin1String(ROOT_PATH)).arg(id));
}

QDBusObjectPath ItemBusObjects::pathOf(QObject* itemObject)
{
    // Takes ownership of the wrapper made by calls such as next() or find(), which would otherwise
    // leak, as no script engine receives it here. The id is read before the wrapper is deleted on
    // return, so the caller must not use the pointer afterwards.
    const std::unique_ptr<QObject> owned(itemObject);
    return pathOf(owned ? owned->property("id").toLongLong() : 0L);
}

QString ItemBusObjects::introspect(const QString& path) const
{
    const std::optional<Target> target = targetOf(path);
    if (!target)
        return {};
    if (target->references)
        return QString::fromLatin1(REFERENCES_XML);
    return QString::fromLatin1(ITEM_XML) + QString::fromLatin1(PROPERTIES_XML);
}

bool ItemBusObjects::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Returning false leaves the message unhandled, and Qt then answers the caller with an error
    // of its own.
    const std::optional<Target> target = targetOf(message.path());
    if (!target || message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // The bus leaves the description of a virtual object's own path to it.
    if (message.interface() == QLatin1String(INTROSPECTABLE_INTERFACE)
        && message.member() == QLatin1String("Introspect"))
        return connection.send(message.createReply(
            QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n%1%2</node>\n")
                .arg(introspect(message.path()), QLatin1String(INTROSPECTABLE_XML))));
    // Asked for only after the description was dealt with, so Introspect needs no document. The
    // reference is used for this one message and not stored.
    ScriptDocument& document = m_document();
    QDBusMessage answer;
    if (target->references) {
        // Only the root holds the script's references.
        if (target->id != document.getScript()->getId())
            return false;
        // Lives on the stack, since its answer is finished before the block ends; nothing stays
        // registered for the path.
        ReferencesAutomation references(document);
        answer = referencesCall(references, message);
    } else {
        ItemAutomation item(document, target->id);
        answer = itemCall(item, message);
    }
    // The result tells whether the reply could be queued on the connection, not whether the call
    // itself succeeded: error replies go out the same way.
    return connection.send(answer);
}

} // namespace ostrel
