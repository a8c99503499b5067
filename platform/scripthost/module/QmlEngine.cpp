#include "platform/scripthost/ScriptHostModule.h"
#include "platform/scripthost/module/HostDispatcher.h"

#include "base/Logging.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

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

// The engine of JsEngine (JsEngine.h says what each call does).
class QmlEngine final : public EngineBackend {
public:
    QmlEngine();
    void addObject(HostObject object) override;
    [[nodiscard]] std::optional<ScriptError> run(const std::wstring& text, const RunLimit& limit) override;
    [[nodiscard]] std::optional<std::wstring> getVariable(const std::wstring& name) override;
    [[nodiscard]] bool hasFunction(const std::wstring& name) override;

private:
    // Declared first, so that the engine holding a wrapper of it goes first.
    HostDispatcher m_dispatcher;
    QJSEngine m_engine;
};

QmlEngine::QmlEngine()
{
    // No extensions: scripts get neither the console nor Qt's helpers, only the host objects.
    QJSEngine::setObjectOwnership(&m_dispatcher, QJSEngine::CppOwnership);
    m_engine.globalObject().setProperty(QLatin1String(DISPATCHER), m_engine.newQObject(&m_dispatcher));
}

void QmlEngine::addObject(HostObject object)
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
    QJSValue global = m_engine.globalObject();
    const QString name = QString::fromStdWString(object.name);
    const QJSValue made = m_engine.evaluate(glue).call({ global.property(QLatin1String(DISPATCHER)), name });
    global.setProperty(name, made);
    if (object.globalMembers)
        for (const auto& entry : object.methods) {
            const QString method = QString::fromStdWString(entry.first);
            global.setProperty(method, made.property(method));
        }
    m_dispatcher.objects[object.name] = std::move(object);
}

namespace {
// Interrupts an engine from a thread of its own when a run's limit is reached, for as long as the
// run lasts. The run's thread marks the run over under the lock and joins the watcher before the
// run returns, and the watcher interrupts only under the lock while the run is not over: an
// interrupt never reaches a later run nor an engine that has gone.
class RunWatcher {
public:
    RunWatcher(QJSEngine& engine, const RunLimit& limit)
        : m_engine(engine)
        , m_limit(limit)
        , m_thread([this] { watch(); })
    {
    }
    RunWatcher(const RunWatcher&) = delete;
    RunWatcher& operator=(const RunWatcher&) = delete;
    ~RunWatcher()
    {
        if (m_thread.joinable())
            static_cast<void>(finish());
    }
    // Ends the watch; what stopped the run, if anything did.
    ScriptError::Stopped finish()
    {
        {
            const std::lock_guard lock(m_lock);
            m_over = true;
        }
        m_wake.notify_all();
        m_thread.join();
        return m_stopped;
    }

private:
    void watch()
    {
        std::unique_lock lock(m_lock);
        const auto over = [this] { return m_over; };
        if (m_limit.deadline)
            static_cast<void>(m_wake.wait_until(lock, m_limit.stop, *m_limit.deadline, over));
        else
            static_cast<void>(m_wake.wait(lock, m_limit.stop, over));
        if (m_over)
            return;
        m_stopped = m_limit.stop.stop_requested() ? ScriptError::Stopped::Request : ScriptError::Stopped::Deadline;
        m_engine.setInterrupted(true);
    }

    QJSEngine& m_engine;
    const RunLimit& m_limit;
    std::mutex m_lock;
    std::condition_variable_any m_wake;
    bool m_over = false;
    ScriptError::Stopped m_stopped = ScriptError::Stopped::No;
    std::thread m_thread; // last: it starts watching once the rest is made
};
} // namespace

std::optional<ScriptError> QmlEngine::run(const std::wstring& text, const RunLimit& limit)
{
    const QString source = QString::fromStdWString(text);
    if (!limit.deadline && !limit.stop.stop_possible()) {
        const QJSValue result = m_engine.evaluate(source, QString(), 1);
        if (result.isError())
            return errorOf(result);
        return std::nullopt;
    }
    const auto started = std::chrono::steady_clock::now();
    QJSValue result;
    ScriptError::Stopped stopped = ScriptError::Stopped::No;
    if (limit.deadline) {
        RunWatcher watcher(m_engine, limit);
        result = m_engine.evaluate(source, QString(), 1);
        stopped = watcher.finish();
    } else {
        // A stop alone needs no thread: the stopping thread interrupts the engine itself (which
        // it may, from any thread). The callback's end waits for one under way, and none comes
        // after it: no interrupt reaches a later run.
        struct Interrupt {
            QJSEngine* engine;
            std::atomic<bool>* hit;
            void operator()() const noexcept
            {
                hit->store(true);
                engine->setInterrupted(true);
            }
        };
        std::atomic<bool> hit { false };
        {
            const std::stop_callback<Interrupt> onStop(limit.stop, Interrupt { &m_engine, &hit });
            result = m_engine.evaluate(source, QString(), 1);
        }
        if (hit.load())
            stopped = ScriptError::Stopped::Request;
    }
    if (stopped == ScriptError::Stopped::No) {
        if (result.isError())
            return errorOf(result);
        return std::nullopt;
    }
    // Nothing interrupts it any more: the next run starts uninterrupted.
    m_engine.setInterrupted(false);
    if (!result.isError())
        return std::nullopt; // it ended by itself just as the limit came
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - started + std::chrono::milliseconds(500))
                             .count();
    ScriptError error;
    error.stopped = stopped;
    error.message = QStringLiteral("Script stopped after %1 s %2")
                        .arg(seconds)
                        .arg(stopped == ScriptError::Stopped::Deadline ? QStringLiteral("at its time limit")
                                                                       : QStringLiteral("by a stop request"))
                        .toStdWString();
    return error;
}

std::optional<std::wstring> QmlEngine::getVariable(const std::wstring& name)
{
    const QJSValue value = m_engine.globalObject().property(QString::fromStdWString(name));
    if (value.isUndefined())
        return std::nullopt;
    return value.toString().toStdWString();
}

bool QmlEngine::hasFunction(const std::wstring& name)
{
    return m_engine.globalObject().property(QString::fromStdWString(name)).isCallable();
}

namespace {

// The application object is there: JsEngine checked before it loaded the module.
std::unique_ptr<EngineBackend> createEngine() { return std::make_unique<QmlEngine>(); }

class CoreApplication final : public ApplicationBackend {
public:
    CoreApplication() { m_application = std::make_unique<QCoreApplication>(m_argc, m_argv.data()); }

private:
    // Qt keeps the references for the application's life: the program's name only, so that no
    // option of the program is taken for one of Qt's.
    std::string m_name { "ostrun" };
    std::vector<char*> m_argv { m_name.data(), nullptr };
    int m_argc = 1;
    std::unique_ptr<QCoreApplication> m_application;
};

bool applicationAvailable() { return QCoreApplication::instance() != nullptr; }

std::unique_ptr<ApplicationBackend> startApplication() { return std::make_unique<CoreApplication>(); }

std::wstring numberText(double value) { return QString::number(value).toStdWString(); }

constexpr ScriptHostFunctions FUNCTIONS { &createEngine, &applicationAvailable, &startApplication, &numberText };

log4cpp::Category& scriptHostLog = logCategory("ScriptHost");

// The console's output is the program's own: Qt's remarks go to the log.
void toLog(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const std::wstring text = message.toStdWString();
    switch (type) {
    case QtDebugMsg:
        logDebug(scriptHostLog, L"%s", text);
        break;
    case QtInfoMsg:
        logInfo(scriptHostLog, L"%s", text);
        break;
    default:
        logWarn(scriptHostLog, L"%s", text);
        break;
    }
}

} // namespace

} // namespace ostrel::scripthost

// The module's one entry (ScriptHostModule.h).
extern "C" [[gnu::visibility("default")]] const void* ostrelScriptHostFunctions()
{
    return &ostrel::scripthost::FUNCTIONS;
}

// Qt's messages to the program's log (base/LoadableModule.h).
extern "C" [[gnu::visibility("default")]] void ostrelQtMessagesToLog();
extern "C" [[gnu::visibility("default")]] void ostrelQtMessagesToLog()
{
    qInstallMessageHandler(ostrel::scripthost::toLog);
}
