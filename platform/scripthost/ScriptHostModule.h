#pragma once
// The script host module (libostrel_scripthost.so, which holds Qt Qml): the JavaScript engine
// behind JsEngine. ostlib loads it at the first engine made, so a program that runs no hosted
// script never maps Qt Qml and Qt Network.

#include "platform/scripthost/JsEngine.h"

#include <memory>
#include <optional>
#include <string>

namespace ostrel::scripthost {

class EngineBackend {
public:
    EngineBackend() = default;
    EngineBackend(const EngineBackend&) = delete;
    EngineBackend& operator=(const EngineBackend&) = delete;
    virtual ~EngineBackend() = default;

    virtual void addObject(HostObject object) = 0;
    [[nodiscard]] virtual std::optional<ScriptError> run(const std::wstring& text, const RunLimit& limit) = 0;
    [[nodiscard]] virtual std::optional<std::wstring> getVariable(const std::wstring& name) = 0;
    [[nodiscard]] virtual bool hasFunction(const std::wstring& name) = 0;
};

// The Qt application object made for a program without windows, while it lives.
class ApplicationBackend {
public:
    ApplicationBackend() = default;
    ApplicationBackend(const ApplicationBackend&) = delete;
    ApplicationBackend& operator=(const ApplicationBackend&) = delete;
    virtual ~ApplicationBackend() = default;
};

struct ScriptHostFunctions {
    // Needs the Qt application object (ScriptApplication::available()).
    std::unique_ptr<EngineBackend> (*createEngine)();
    // Whether the process has a Qt application object, and one made (when it has none).
    bool (*applicationAvailable)();
    std::unique_ptr<ApplicationBackend> (*startApplication)();
    // A number that is no whole number as scripts show it ("0.5", "1e+20").
    std::wstring (*numberText)(double value);
};

// The module's table, loaded at the first call (throws GenericException when it cannot be).
[[nodiscard]] const ScriptHostFunctions& scriptHostModule();

inline constexpr const char* SCRIPTHOST_MODULE_FILE = "libostrel_scripthost.so";
inline constexpr const char* SCRIPTHOST_MODULE_ENTRY = "ostrelScriptHostFunctions";

} // namespace ostrel::scripthost

// The module's entry (SCRIPTHOST_MODULE_ENTRY): its table, as the const void* the loader calls it through.
extern "C" [[gnu::visibility("default")]] const void* ostrelScriptHostFunctions();
