#pragma once
// One JavaScript engine hosted by the program: it sees the host objects it was given (each a name
// with methods that call back into the program) and nothing else: no files, no modules, no
// processes. Script text runs as statements in one global scope that lives as long as the engine.
// Use an engine only on the thread that made it. Engines need the process's Qt application object:
// a program that has none makes one with ScriptApplication before its threads make engines.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace ostrel::scripthost {

// A value crossing between the program and scripts: undefined/null, a boolean, a number or text.
using HostValue = std::variant<std::monostate, bool, double, std::wstring>;
// A method of a host object. It may throw GenericException: the script sees an Error with its message.
using HostMethod = std::function<HostValue(const std::vector<HostValue>& arguments)>;

struct HostObject {
    std::wstring name;
    std::map<std::wstring, HostMethod> methods;
    // The methods are also global functions (called without the object's name).
    bool globalMembers = false;
};

// A script that threw or did not parse: the error's text and the line it happened on (1 = the
// text's first line; 0 when the engine does not know). A script that its run's limit stopped says
// which limit did, and has no line.
struct ScriptError {
    enum class Stopped { No, Deadline, Request };
    std::wstring message;
    int line = 0;
    Stopped stopped = Stopped::No;
};

// What ends a run that the script does not end: the time it must be over by, and a stop that any
// thread may request while it runs. Either may be absent; a run without both is not watched.
struct RunLimit {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::stop_token stop;
};

class JsEngine {
public:
    // Throws GenericException when the process has no Qt application object to run scripts in.
    JsEngine();
    JsEngine(const JsEngine&) = delete;
    JsEngine& operator=(const JsEngine&) = delete;
    ~JsEngine();

    // Makes the object visible under its name (replacing one of the same name).
    void addObject(HostObject object);
    // Runs the text as statements; the error when it threw or did not parse, or when the limit
    // stopped it ("Script stopped after N s ..."). A stopped engine runs the next text normally.
    [[nodiscard]] std::optional<ScriptError> run(const std::wstring& text, const RunLimit& limit = {});
    // A global variable as text (numbers as JavaScript writes them); none when it is undefined.
    [[nodiscard]] std::optional<std::wstring> getVariable(const std::wstring& name);
    // Whether the global of that name is a function.
    [[nodiscard]] bool hasFunction(const std::wstring& name);

    // The text of a value as JavaScript's String() gives it ("true", "1", "" for undefined).
    [[nodiscard]] static std::wstring toText(const HostValue& value);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The application object that a program without windows (the console runner) needs for its
// threads to run scripts. Make it on the main thread before any engine, keep it while engines
// live.
class ScriptApplication {
public:
    ScriptApplication(const ScriptApplication&) = delete;
    ScriptApplication& operator=(const ScriptApplication&) = delete;
    ~ScriptApplication();

    // Null when the process has an application object already (scripts run in that one).
    [[nodiscard]] static std::unique_ptr<ScriptApplication> start();
    // Whether engines can be made in this process now.
    [[nodiscard]] static bool available();

private:
    ScriptApplication();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::scripthost
