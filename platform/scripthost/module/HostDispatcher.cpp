/*
 * Carries a script's call to a C++ host method and brings the answer back, turning QVariant into
 * HostValue on the way in and the reverse on the way out. The method is looked up by object and
 * method name, and an exception it throws becomes a kept message. The answer alone does not tell a
 * failure from an empty result, so the caller asks takeError() after the call.
 */
#include "platform/scripthost/module/HostDispatcher.h"

#include <exception>
#include <utility>

namespace ostrel::scripthost {

namespace {
HostValue fromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdWString();
    default:
        // A QString never gets here, so an empty text stays a text and does not turn into
        // undefined.
        if (!value.isValid() || value.isNull())
            return std::monostate {};
        return value.toString().toStdWString();
    }
}

QVariant toVariant(const HostValue& value)
{
    return std::visit(
        [](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QVariant();
            else if constexpr (std::is_same_v<T, std::wstring>)
                return QString::fromStdWString(v);
            else
                return QVariant(v);
        },
        value);
}
} // namespace

HostDispatcher::HostDispatcher(QObject* parent)
    : QObject(parent)
{
}

QVariant HostDispatcher::call(const QString& object, const QString& method, const QVariantList& arguments)
{
    // Cleared before the lookup, so that an old message nobody took is not charged to this call.
    m_lastError.clear();
    const auto found = objects.find(object.toStdWString());
    if (found == objects.end())
        return QVariant();
    const auto function = found->second.methods.find(method.toStdWString());
    if (function == found->second.methods.end())
        return QVariant();
    std::vector<HostValue> values;
    values.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QVariant& argument : arguments)
        values.push_back(fromVariant(argument));
    // Exceptions must not pass through Qt's method invocation, so both handlers end them here as a
    // message.
    try {
        return toVariant(function->second(values));
    } catch (const std::exception& error) {
        m_lastError = QString::fromUtf8(error.what());
    } catch (...) {
        m_lastError = QStringLiteral("unknown error");
    }
    return QVariant();
}

QString HostDispatcher::takeError() { return std::exchange(m_lastError, QString()); }

} // namespace ostrel::scripthost
