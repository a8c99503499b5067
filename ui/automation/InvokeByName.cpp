/*
 * Calls methods through Qt's meta-object data: invokeByName picks a method, converts the arguments
 * and runs it, and plainAnswer can then turn an object it returned into a map of values. Both the
 * call and the list of names keep to public slots and invokables of the object's own class, so
 * inherited ones such as deleteLater stay out of reach.
 */
#include "ui/automation/InvokeByName.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>

#include <array>

namespace ostrel {

namespace {

bool isInvokable(const QMetaMethod& method)
{
    return method.access() == QMetaMethod::Public
        && (method.methodType() == QMetaMethod::Method || method.methodType() == QMetaMethod::Slot);
}

} // namespace

std::optional<QVariant> invokeByName(
    QObject& target, const QString& method, const QVariantList& arguments, const ObjectArgument& objectArgument)
{
    const QMetaObject& meta = *target.metaObject();
    constexpr int MOST_ARGUMENTS = 10;
    // QMetaMethod::invoke takes at most ten arguments.
    if (arguments.size() > MOST_ARGUMENTS)
        return std::nullopt;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod candidate = meta.method(i);
        // Only name and argument count decide, so of two overloads with equally many parameters
        // the first declared is called, whatever the argument types.
        if (!isInvokable(candidate) || QString::fromLatin1(candidate.name()) != method
            || candidate.parameterCount() != arguments.size())
            continue;
        std::array<QVariant, MOST_ARGUMENTS> values;
        // These hold bare pointers into `values`, which must therefore stay unchanged until the
        // call is over.
        std::array<QGenericArgument, MOST_ARGUMENTS> passed;
        std::vector<std::unique_ptr<QObject>> made; // objects made for the call's arguments
        for (int p = 0; p < candidate.parameterCount(); ++p) {
            const QMetaType type = candidate.parameterMetaType(p);
            const auto at = static_cast<std::size_t>(p);
            if (type.id() == QMetaType::QObjectStar) {
                values[at] = QVariant::fromValue(objectArgument ? objectArgument(arguments[p], made) : nullptr);
            } else {
                values[at] = arguments[p];
                // An argument that does not convert becomes the type's default instead of failing
                // the call: "abc" for an int arrives as 0.
                if (!values[at].convert(type))
                    values[at] = QVariant(type);
            }
            passed[at] = QGenericArgument(type.name(), values[at].constData());
        }
        const QMetaType returned = candidate.returnMetaType();
        const bool answers = returned.id() != QMetaType::Void;
        // The answer is built with the return type first, since invoke writes into its storage. A
        // void method leaves it invalid, which still differs from nullopt.
        QVariant answer = answers ? QVariant(returned) : QVariant();
        const QGenericReturnArgument into
            = answers ? QGenericReturnArgument(returned.name(), answer.data()) : QGenericReturnArgument();
        if (!candidate.invoke(&target, Qt::DirectConnection, into, passed[0], passed[1], passed[2], passed[3],
                passed[4], passed[5], passed[6], passed[7], passed[8], passed[9]))
            return std::nullopt;
        return answer;
    }
    return std::nullopt;
}

QVariant plainAnswer(const QVariant& answer)
{
    if (answer.metaType().id() != QMetaType::QObjectStar)
        return answer;
    QObject* object = answer.value<QObject*>();
    if (!object)
        return {};
    QVariantMap values;
    const QMetaObject& meta = *object->metaObject();
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        // Object-valued properties are left out, so the map never holds pointers and nothing is
        // followed recursively.
        if (property.isReadable() && property.metaType().id() != QMetaType::QObjectStar)
            values.insert(QString::fromLatin1(property.name()), property.read(object));
    }
    // The values are already copied. After this, the pointer inside `answer` must not be used
    // again.
    if (!object->parent())
        delete object;
    return values;
}

QStringList invokableNames(const QMetaObject& meta)
{
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        const QString name = QString::fromLatin1(method.name());
        // Overloads, and the shorter forms moc lists for default arguments, repeat a name.
        if (isInvokable(method) && !names.contains(name))
            names.append(name);
    }
    return names;
}

} // namespace ostrel
