#include "ui/automation/ScriptAutomation.h"

#include "base/GenericException.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cmath>
#include <vector>

namespace ostrel {

namespace {

using scripthost::HostValue;

bool isPlainType(int type, bool answer)
{
    switch (type) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
        return true;
    case QMetaType::Void:
        return answer;
    default:
        return false;
    }
}

// The script's value as the parameter's type: a missing one as that type's default, numbers
// and booleans as JavaScript converts them.
QVariant argumentOf(const std::vector<HostValue>& arguments, std::size_t index, int type)
{
    const HostValue value = index < arguments.size() ? arguments[index] : HostValue();
    const double number = std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0.0;
            else if constexpr (std::is_same_v<T, std::wstring>)
                return QString::fromStdWString(v).trimmed().toDouble();
            else
                return static_cast<double>(v);
        },
        value);
    const double whole = std::isfinite(number) ? std::trunc(number) : 0.0;
    switch (type) {
    case QMetaType::QString:
        return std::holds_alternative<std::monostate>(value)
            ? QString()
            : QString::fromStdWString(scripthost::JsEngine::toText(value));
    case QMetaType::Int:
        return static_cast<int>(std::fmod(whole, 4294967296.0));
    case QMetaType::UInt:
        return static_cast<uint>(static_cast<long long>(std::fmod(whole, 4294967296.0)));
    case QMetaType::Bool:
        if (const auto* text = std::get_if<std::wstring>(&value))
            return !text->empty();
        return number != 0.0 && !std::isnan(number);
    default:
        return number;
    }
}

HostValue answerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().toStdWString();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Double:
        return value.toDouble();
    default:
        return {};
    }
}

} // namespace

AutomationMethods scriptMethodsOf(QObject& object)
{
    AutomationMethods methods;
    const QMetaObject& type = *object.metaObject();
    for (int index = type.methodOffset(); index < type.methodCount(); ++index) {
        const QMetaMethod method = type.method(index);
        if (method.methodType() != QMetaMethod::Method || method.access() != QMetaMethod::Public)
            continue;
        bool plain = isPlainType(method.returnType(), true);
        for (int parameter = 0; plain && parameter < method.parameterCount(); ++parameter)
            plain = isPlainType(method.parameterType(parameter), false);
        if (!plain)
            continue;
        methods[QString::fromLatin1(method.name()).toStdWString()]
            = [target = QPointer<QObject>(&object), method](const std::vector<HostValue>& arguments) -> HostValue {
            if (!target)
                throw GenericException(L"The program's automation object has gone");
            std::vector<QVariant> values;
            values.reserve(static_cast<std::size_t>(method.parameterCount()));
            for (int parameter = 0; parameter < method.parameterCount(); ++parameter)
                values.push_back(
                    argumentOf(arguments, static_cast<std::size_t>(parameter), method.parameterType(parameter)));
            QVariant answer;
            if (method.returnType() != QMetaType::Void)
                answer = QVariant(QMetaType(method.returnType()));
            std::vector<void*> argv { answer.isValid() ? answer.data() : nullptr };
            for (QVariant& value : values)
                argv.push_back(value.data());
            QMetaObject::metacall(target.data(), QMetaObject::InvokeMetaMethod, method.methodIndex(), argv.data());
            return answerOf(answer);
        };
    }
    return methods;
}

} // namespace ostrel
