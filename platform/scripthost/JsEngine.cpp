/*
 * Runs scripts through a backend from a module loaded at run time, so that this code names no Qt
 * type. JsEngine and ScriptApplication each own one backend behind their Impl, and both get it
 * through the one function table that scriptHostModule() returns. An engine can be made only while
 * an application object exists, so a process without one calls ScriptApplication::start() first.
 */
#include "platform/scripthost/JsEngine.h"

#include "base/GenericException.h"
#include "base/LoadableModule.h"
#include "platform/scripthost/ScriptHostModule.h"

#include <cmath>
#include <type_traits>

namespace ostrel::scripthost {

namespace {

// Qt ends the process when an engine is made without an application object: refuse first.
void requireApplication()
{
    if (!ScriptApplication::available())
        throw GenericException(L"Scripts cannot run in this process: it has no Qt application object");
}

std::unique_ptr<EngineBackend> createEngine()
{
    requireApplication();
    return scriptHostModule().createEngine();
}

} // namespace

const ScriptHostFunctions& scriptHostModule()
{
    // Set once, even when threads race to the first call; if loadModule throws, the static stays
    // unset and the next call tries again.
    static const ScriptHostFunctions& module
        = loadModule<ScriptHostFunctions>(SCRIPTHOST_MODULE_FILE, SCRIPTHOST_MODULE_ENTRY);
    return module;
}

struct JsEngine::Impl {
    std::unique_ptr<EngineBackend> engine; // in the script host module, which holds Qt Qml
};

JsEngine::JsEngine()
    : m_impl(std::make_unique<Impl>(Impl { createEngine() }))
{
}

// Defaulted here, where Impl is a complete type that unique_ptr can delete.
JsEngine::~JsEngine() = default;

void JsEngine::addObject(HostObject object) { m_impl->engine->addObject(std::move(object)); }

std::optional<ScriptError> JsEngine::run(const std::wstring& text, const RunLimit& limit)
{
    return m_impl->engine->run(text, limit);
}

std::optional<std::wstring> JsEngine::getVariable(const std::wstring& name)
{
    return m_impl->engine->getVariable(name);
}

bool JsEngine::hasFunction(const std::wstring& name) { return m_impl->engine->hasFunction(name); }

std::wstring JsEngine::toText(const HostValue& value)
{
    return std::visit(
        [](const auto& v) -> std::wstring {
            using T = std::decay_t<decltype(v)>;
            // A double alone reaches the last two branches: 3.0 gives "3" and 0.5 goes to
            // numberText. The finite test and the 1e15 bound keep the cast within long long.
            if constexpr (std::is_same_v<T, std::monostate>)
                return L"";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? L"true" : L"false";
            else if constexpr (std::is_same_v<T, std::wstring>)
                return v;
            else if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
                return std::to_wstring(static_cast<long long>(v));
            else
                return scriptHostModule().numberText(v);
        },
        value);
}

struct ScriptApplication::Impl {
    std::unique_ptr<ApplicationBackend> application; // in the script host module, which holds Qt
};

ScriptApplication::ScriptApplication()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->application = scriptHostModule().startApplication();
}

ScriptApplication::~ScriptApplication() = default;

std::unique_ptr<ScriptApplication> ScriptApplication::start()
{
    if (available())
        return nullptr;
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<ScriptApplication>(new ScriptApplication());
}

bool ScriptApplication::available() { return scriptHostModule().applicationAvailable(); }

} // namespace ostrel::scripthost
