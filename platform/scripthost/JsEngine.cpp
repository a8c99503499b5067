#include "platform/scripthost/JsEngine.h"

#include "platform/scripthost/HostDispatcher.h"

#include "base/GenericException.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>

#include <cmath>

namespace ostrel::scripthost {

namespace {
constexpr const char* DISPATCHER = "__ostrelHost";

// A name as a JavaScript string literal (host names are the program's own, but quote anyway).
QString literal(const std::wstring& text)
{
    QString quoted = QString::fromStdWString(text);
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

ScriptError errorOf(const QJSValue& value)
{
    return { value.toString().toStdWString(), value.property(QStringLiteral("lineNumber")).toInt() };
}
} // namespace

struct JsEngine::Impl {
    // Declared first, so that the engine holding a wrapper of it goes first.
    HostDispatcher dispatcher;
    QJSEngine engine;
};

namespace {
// Qt ends the process when an engine is made without an application object: refuse first.
void requireApplication()
{
    if (!ScriptApplication::available())
        throw GenericException(L"Scripts cannot run in this process: it has no Qt application object");
}
} // namespace

JsEngine::JsEngine()
    : m_impl((requireApplication(), std::make_unique<Impl>()))
{
    // No extensions: scripts get neither the console nor Qt's helpers, only the host objects.
    QJSEngine::setObjectOwnership(&m_impl->dispatcher, QJSEngine::CppOwnership);
    m_impl->engine.globalObject().setProperty(
        QLatin1String(DISPATCHER), m_impl->engine.newQObject(&m_impl->dispatcher));
}

JsEngine::~JsEngine() = default;

void JsEngine::addObject(HostObject object)
{
    // Each method forwards to the dispatcher by name and raises the error a failed call left.
    QString glue = QStringLiteral("(function (host, name) {\n var object = {};\n"
                                  " function method(m) { return function () {\n"
                                  "  var answer = host.call(name, m, Array.prototype.slice.call(arguments));\n"
                                  "  var error = host.takeError(); if (error) throw new Error(error);\n"
                                  "  return answer; }; }\n");
    for (const auto& entry : object.methods)
        glue += QStringLiteral(" object[%1] = method(%1);\n").arg(literal(entry.first));
    glue += QStringLiteral(" return object;\n})");
    QJSValue global = m_impl->engine.globalObject();
    const QString name = QString::fromStdWString(object.name);
    const QJSValue made = m_impl->engine.evaluate(glue).call({ global.property(QLatin1String(DISPATCHER)), name });
    global.setProperty(name, made);
    if (object.globalMembers)
        for (const auto& entry : object.methods) {
            const QString method = QString::fromStdWString(entry.first);
            global.setProperty(method, made.property(method));
        }
    m_impl->dispatcher.objects[object.name] = std::move(object);
}

std::optional<ScriptError> JsEngine::run(const std::wstring& text)
{
    const QJSValue result = m_impl->engine.evaluate(QString::fromStdWString(text), QString(), 1);
    if (result.isError())
        return errorOf(result);
    return std::nullopt;
}

std::optional<std::wstring> JsEngine::getVariable(const std::wstring& name)
{
    const QJSValue value = m_impl->engine.globalObject().property(QString::fromStdWString(name));
    if (value.isUndefined())
        return std::nullopt;
    return value.toString().toStdWString();
}

bool JsEngine::hasFunction(const std::wstring& name)
{
    return m_impl->engine.globalObject().property(QString::fromStdWString(name)).isCallable();
}

std::wstring JsEngine::toText(const HostValue& value)
{
    return std::visit(
        [](const auto& v) -> std::wstring {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return L"";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? L"true" : L"false";
            else if constexpr (std::is_same_v<T, std::wstring>)
                return v;
            else if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
                return std::to_wstring(static_cast<long long>(v));
            else
                return QString::number(v).toStdWString();
        },
        value);
}

struct ScriptApplication::Impl {
    // Qt keeps the references for the application's life: the program's name only, so that no
    // option of the program is taken for one of Qt's.
    std::string name { "ostrun" };
    std::vector<char*> argv { name.data(), nullptr };
    int argc = 1;
    std::unique_ptr<QCoreApplication> application;
};

ScriptApplication::ScriptApplication()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->application = std::make_unique<QCoreApplication>(m_impl->argc, m_impl->argv.data());
}

ScriptApplication::~ScriptApplication() = default;

std::unique_ptr<ScriptApplication> ScriptApplication::start()
{
    if (QCoreApplication::instance())
        return nullptr;
    return std::unique_ptr<ScriptApplication>(new ScriptApplication());
}

bool ScriptApplication::available() { return QCoreApplication::instance() != nullptr; }

} // namespace ostrel::scripthost
