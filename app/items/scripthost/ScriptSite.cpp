/*
 * Runs scripts in an engine that lives on a thread of its own, while the host methods they call
 * run on the thread that waits for them. The constructor gathers the host objects, wraps their
 * methods in Worker::callBack() and creates the engine as the worker's first job. Later work goes
 * through onWorker(), which admits one job at a time, to Worker::run(), which serves calls and
 * pumps until the job is done. The engine is created, used and destroyed on the worker only.
 * exec() adds the deadline and stop of a run, which sleep() reads through m_run.
 */
#include "app/items/scripthost/ScriptSite.h"

#include "app/items/variables/VariableHost.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserDocument.h"
#include "core/browser/OperationResult.h"
#include "core/engine/PlayDocument.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "platform/scripthost/JsEngine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace ostrel {

log4cpp::Category& ScriptSite::log = logCategory("ScriptSite");

namespace {
using scripthost::HostValue;
using scripthost::JsEngine;

// Scripts may leave out trailing arguments; a missing one reads as empty text.
std::wstring argument(const std::vector<HostValue>& arguments, std::size_t index)
{
    return index < arguments.size() ? JsEngine::toText(arguments[index]) : std::wstring();
}

Browser& activeBrowser(ScriptDocument& document)
{
    Browser* browser = playDocumentOf(document).getActiveBrowser();
    if (!browser)
        throw GenericException(L"There is no browser");
    return *browser;
}
} // namespace

// The thread a site's engine lives on. The site's thread hands it one job at a time and waits;
// what the job's script calls on its host objects is handed back and runs on the waiting thread.
class ScriptSite::Worker {
public:
    Worker()
        : m_thread([this](const std::stop_token& stop) { loop(stop); })
    {
    }
    // The thread's function holds this object's address, so the object must not be copied.
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker()
    {
        // The stop ends the wait in loop(). m_thread, declared last, is destroyed first and joins
        // there, while the mutex and conditions it uses still exist.
        m_thread.request_stop();
        m_wake.notify_all();
    }

    // Site's thread: runs the job on the worker; meanwhile carries out the host calls it makes and
    // runs the pump between them, at least every PUMP_INTERVAL however fast the calls come.
    // With a waiter it waits through that instead. Rethrows what the job threw.
    void run(std::function<void()> job, const std::function<void()>& pump,
        const std::shared_ptr<ScriptSiteHost::Waiter>& waiter = nullptr)
    {
        {
            // Job and cleared results change under one lock, so the worker cannot see the new job
            // beside the done flag of the previous one.
            const std::lock_guard lock(m_mutex);
            m_job = std::move(job);
            m_jobDone = false;
            m_jobError = nullptr;
            m_waiter = waiter;
        }
        m_wake.notify_all();
        std::exception_ptr error;
        auto nextPump = std::chrono::steady_clock::now() + PUMP_INTERVAL;
        // Each turn waits for the end of the job, a host call or the time limit, and handles
        // whichever came. Only the end of the job leaves the loop.
        for (;;) {
            std::function<HostValue()> call;
            {
                std::unique_lock lock(m_mutex);
                if (waiter) {
                    // The lock is released around wait() so that the worker can post its news, and
                    // the flags are tested again since wait() may return for other reasons. A
                    // wake() can fall between the unlock and the wait(), so a waiter has to
                    // remember it.
                    while (!m_jobDone && !m_call) {
                        lock.unlock();
                        waiter->wait();
                        lock.lock();
                    }
                } else {
                    m_back.wait_until(lock, pump ? nextPump : std::chrono::steady_clock::now() + IDLE_INTERVAL,
                        [this] { return m_jobDone || m_call; });
                }
                // A finished job cannot have a call pending, because callBack() holds the job
                // until its call is answered.
                if (m_jobDone) {
                    error = m_jobError;
                    m_waiter.reset();
                    break;
                }
                // Taken out of the slot so that it runs once, and run after the lock is released,
                // since the call may take long.
                call = std::exchange(m_call, {});
            }
            // Empty when the wait merely timed out.
            if (call) {
                HostValue value;
                std::exception_ptr callError;
                try {
                    value = call();
                } catch (...) {
                    // An exception of the call belongs to the script that made it. It is carried
                    // over to callBack(); leaving this loop with it would strand the worker
                    // waiting for an answer.
                    callError = std::current_exception();
                }
                {
                    const std::lock_guard lock(m_mutex);
                    m_callValue = std::move(value);
                    m_callError = callError;
                    m_callDone = true;
                }
                m_wake.notify_all();
            }
            // Tested after each call as well as after a timeout, so a stream of calls cannot hold
            // the pump back. The next time counts from the pump's end: one that takes 25 ms is
            // next due 10 ms after it returns.
            if (pump && std::chrono::steady_clock::now() >= nextPump) {
                pump();
                nextPump = std::chrono::steady_clock::now() + PUMP_INTERVAL;
            }
        }
        if (error)
            std::rethrow_exception(error);
    }

    // Worker: runs the call on the site's thread, which waits for the job making it.
    HostValue callBack(std::function<HostValue()> call)
    {
        std::unique_lock lock(m_mutex);
        // One slot is enough: the script runs on this one thread, which blocks here until the
        // answer arrives.
        m_call = std::move(call);
        m_callDone = false;
        // The site's thread waits either in its waiter or on m_back, so both are signalled.
        if (m_waiter)
            m_waiter->wake();
        m_back.notify_all();
        // No stop token here: a stop does not cut short a host call already handed over; the job
        // goes on once the answer is in.
        m_wake.wait(lock, [this] { return m_callDone; });
        m_callDone = false;
        // Rethrown on the worker, where the engine's call to the host method receives it. Value
        // and error are emptied for the next call.
        if (const std::exception_ptr error = std::exchange(m_callError, nullptr))
            std::rethrow_exception(error);
        return std::exchange(m_callValue, {});
    }

private:
    static constexpr std::chrono::milliseconds PUMP_INTERVAL { 10 };
    // Longest single wait without a pump. A finished job or a call ends it sooner through m_back.
    static constexpr std::chrono::milliseconds IDLE_INTERVAL { 1000 };

    void loop(const std::stop_token& stop)
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                // False only when a stop was requested and no job is waiting, so a job already
                // handed over is still run.
                if (!m_wake.wait(lock, stop, [this] { return static_cast<bool>(m_job); }))
                    return;
                job = std::exchange(m_job, {});
            }
            std::exception_ptr error;
            // An exception escaping a thread's function would end the program, so it is kept for
            // run() to rethrow on the site's thread.
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            {
                // The error is stored together with the done flag, so whoever sees the flag also
                // sees the right error.
                const std::lock_guard lock(m_mutex);
                m_jobError = error;
                m_jobDone = true;
                if (m_waiter)
                    m_waiter->wake();
            }
            m_back.notify_all();
        }
    }

    // Guards the job, call and waiter fields below, which both threads use.
    std::mutex m_mutex;
    std::condition_variable_any m_wake; // the worker waits here
    std::condition_variable m_back; // the site's thread waits here
    // Not empty means handed over and not yet picked up by the worker.
    std::function<void()> m_job;
    bool m_jobDone = false;
    std::exception_ptr m_jobError;
    // Not empty means the script waits for a host call that the site's thread has not yet taken.
    std::function<HostValue()> m_call;
    bool m_callDone = false;
    HostValue m_callValue;
    std::exception_ptr m_callError;
    std::shared_ptr<ScriptSiteHost::Waiter> m_waiter; // the site's thread's, while it runs a job
    std::jthread m_thread; // last: it starts once the rest is in place
};

std::stop_token ScriptSiteHost::enterCall()
{
    // A stop source cannot be reset once stopped, so the first call of a group gets a fresh one:
    // from 0 to 1 calls makes a new source, from 1 to 2 hands out a token of the same one.
    if (m_calls++ == 0)
        m_callStop = std::stop_source();
    return m_callStop.get_token();
}

void ScriptSite::onWorker(std::function<void()> job)
{
    // A host method runs on the waiting thread and may come back to this site. The worker is
    // blocked in that very call, so waiting for a second job would never end; the request is
    // refused instead.
    if (m_busy)
        throw GenericException(BUSY_TEXT, m_name);
    m_busy = true;
    try {
        m_worker->run(std::move(job), m_host ? m_host->getWaitPump() : std::function<void()>(),
            m_host ? m_host->getWaiter() : nullptr);
    } catch (...) {
        // Cleared on failure too, or the site would refuse everything from then on.
        m_busy = false;
        throw;
    }
    m_busy = false;
}

ScriptSite::ScriptSite(std::wstring name, ScriptDocument& document, ScriptSiteHost* sites)
    : m_name(std::move(name))
    , m_host(sites)
    , m_worker(std::make_unique<Worker>())
{
    scripthost::HostObject ostrel { L"ostrel", {}, true };
    ostrel.methods[L"result"] = [&document](const std::vector<HostValue>& arguments) -> HostValue {
        // An empty status counts as 0 and "404" as 404. Text without a leading number makes
        // std::stol throw, and callBack() carries that to the worker.
        const std::wstring status = argument(arguments, 1);
        if (auto* browsers = document.find<BrowserDocument>())
            browsers->setScriptResult(std::make_shared<OperationResult>(
                argument(arguments, 0), status.empty() ? 0 : std::stol(status), argument(arguments, 2)));
        return {};
    };
    ostrel.methods[L"getVariable"] = [&document](const std::vector<HostValue>& arguments) -> HostValue {
        // An unknown name answers an empty host value, not an error.
        const std::shared_ptr<Variable> variable = document.getVariable(argument(arguments, 0));
        return variable ? HostValue(variable->getValue()) : HostValue();
    };
    ostrel.methods[L"setVariable"] = [&document](const std::vector<HostValue>& arguments) -> HostValue {
        VariableHost* host = VariableHost::hostOf(&document);
        if (!host)
            throw GenericException(L"Variables cannot be set in this document");
        host->setVariableValue(argument(arguments, 0), argument(arguments, 1));
        return {};
    };
    ostrel.methods[L"info"] = [this](const std::vector<HostValue>& arguments) -> HostValue {
        logInfo(log, L"Script %s: %s", m_name, argument(arguments, 0));
        return {};
    };

    scripthost::HostObject browser { L"browser", {}, false };
    browser.methods[L"location"] = [&document](const std::vector<HostValue>&) -> HostValue {
        return activeBrowser(document).getCurrentLocation();
    };
    browser.methods[L"navigate"] = [&document](const std::vector<HostValue>& arguments) -> HostValue {
        NavigationRequest request;
        request.url = document.expandVariables(argument(arguments, 0));
        activeBrowser(document).navigate(request);
        return {};
    };
    // The objects' methods run on this thread: the worker hands each call back.
    // The document's automation object, where the host offers it (the window's), is the script's
    // "ostrel" as a whole.
    // Its properties and the items its calls answer come from the setup script and the helper.
    scripthost::HostObject helper { std::wstring(HostedAutomation::AUTOMATION_HELPER), {}, false };
    std::wstring setup;
    if (m_host) {
        // Added after the built-in methods, so an automation method of the same name replaces the
        // built-in one.
        for (const auto& [methodName, method] : m_host->getAutomation().methods)
            ostrel.methods[methodName] = method;
        helper.methods = m_host->getAutomation().helper;
        setup = m_host->getAutomation().setup;
    }
    // Wraps the automation's methods too, hence after the merge. The arguments can be captured by
    // reference because callBack() returns only when the call has been carried out.
    for (scripthost::HostObject* object : { &ostrel, &browser, &helper })
        for (auto& [methodName, method] : object->methods)
            method = [worker = m_worker.get(), inner = std::move(method)](const std::vector<HostValue>& arguments) {
                return worker->callBack([&inner, &arguments] { return inner(arguments); });
            };
    // A sleep waits on the worker, not on the thread the window's events need, and ends with the
    // run that waits (its stop or its deadline).
    if (ostrel.methods.contains(L"sleep"))
        ostrel.methods[L"sleep"] = [this](const std::vector<HostValue>& arguments) -> HostValue {
            // Replaces the wrapped version, so it must follow the loop above. A missing argument
            // or one that is not a number sleeps 0 ms.
            const auto* milliseconds = arguments.empty() ? nullptr : std::get_if<double>(&arguments[0]);
            sleep(milliseconds ? *milliseconds : 0.0);
            return {};
        };
    // The lambda uses this constructor's locals by reference, which holds because run() returns
    // only after the job. Calls made by the setup script are served meanwhile.
    m_worker->run(
        [this, &ostrel, &browser, &helper, &setup] {
            m_engine = std::make_unique<JsEngine>();
            m_engine->addObject(std::move(ostrel));
            m_engine->addObject(std::move(browser));
            if (setup.empty())
                return;
            m_engine->addObject(std::move(helper));
            // A failing setup script is logged and the site stays in use with what was set up so
            // far.
            if (const std::optional<scripthost::ScriptError> error = m_engine->run(setup))
                logError(log, L"Script host %s: the automation object is incomplete: %s", m_name, error->message);
        },
        {}, sites ? sites->getWaiter() : nullptr);
}

ScriptSite::~ScriptSite()
{
    // The engine ends on its own thread, before that thread does.
    try {
        // Goes to the worker directly, past the busy check of onWorker(). Nothing may be thrown
        // out of a destructor, hence the catch.
        m_worker->run([this] { m_engine.reset(); }, {});
    } catch (...) {
        logError(log, L"Script host %s did not end cleanly", m_name);
    }
}

void ScriptSite::exec(const std::wstring& text, const scripthost::RunLimit& limit)
{
    // Refuses before the host counts a call; onWorker() makes the same test later.
    if (m_busy)
        throw GenericException(BUSY_TEXT, m_name);
    // The run ends at the limit's stop and at the host's abandonCalls alike.
    std::stop_source stop;
    scripthost::RunLimit run { limit.deadline, stop.get_token() };
    struct Stopper {
        std::stop_source* source;
        void operator()() const noexcept { source->request_stop(); }
    };
    // A stop callback fires at once if the stop was already requested, so a run begun with a
    // stopped limit is stopped from the start.
    const std::stop_callback<Stopper> onLimitStop(limit.stop, Stopper { &stop });
    // Pairs leaveCall() with enterCall() on each way out, including the throws below.
    struct Call {
        ScriptSiteHost* host;
        explicit Call(ScriptSiteHost* h)
            : host(h)
        {
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        ~Call()
        {
            if (host)
                host->leaveCall();
        }
    } call(m_host);
    const std::stop_token abandoned = m_host ? m_host->enterCall() : std::stop_token();
    const std::stop_callback<Stopper> onAbandon(abandoned, Stopper { &stop });
    std::optional<scripthost::ScriptError> error;
    onWorker([this, &text, &run, &error] {
        // Lets sleep(), called from within this run on the same thread, see the deadline and stop.
        m_run = &run;
        error = m_engine->run(text, run);
        m_run = nullptr;
    });
    if (!error)
        return;
    // A stopped run has its own exception type, whose flag tells a passed deadline from a
    // requested stop.
    if (error->stopped != scripthost::ScriptError::Stopped::No)
        throw Stopped(error->message, error->stopped == scripthost::ScriptError::Stopped::Deadline);
    throw GenericException(L"%s (line %d)", error->message, error->line);
}

void ScriptSite::load(const std::wstring& source, const scripthost::RunLimit& limit)
{
    if (m_loaded.contains(source))
        return;
    exec(source, limit);
    // Recorded only after success, so a source that failed is run again next time. The key is the
    // whole text.
    m_loaded.insert(source);
}

void ScriptSite::sleep(double milliseconds)
{
    // Written as a negation so that NaN returns as well. Outside a run of exec() there is no limit
    // to obey, so it does not wait.
    if (!m_run || !(milliseconds > 0))
        return;
    // The cap of 86,400,000 ms also keeps the conversion in range: 1e300 or infinity would not fit
    // a long long.
    constexpr double LONGEST_MS = 24.0 * 60 * 60 * 1000;
    auto until = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(static_cast<long long>(std::min(milliseconds, LONGEST_MS)));
    // With 2 s left before the deadline, a sleep of 5000 ms ends after 2 s.
    if (m_run->deadline)
        until = std::min(until, *m_run->deadline);
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // Nothing ever notifies this condition and the predicate stays false, so only the stop or the
    // time ends the wait.
    static_cast<void>(never.wait_until(lock, m_run->stop, until, [] { return false; }));
}

std::optional<std::wstring> ScriptSite::getVariable(const std::wstring& name)
{
    // During a run the answer is "no value" rather than the exception exec() throws.
    if (m_busy)
        return std::nullopt;
    std::optional<std::wstring> value;
    onWorker([this, &name, &value] { value = m_engine->getVariable(name); });
    return value;
}

bool ScriptSite::hasFunction(const std::wstring& name)
{
    // During a run this answers false, so false does not prove that the function is absent.
    if (m_busy)
        return false;
    bool has = false;
    onWorker([this, &name, &has] { has = m_engine->hasFunction(name); });
    return has;
}

ScriptSiteHost* ScriptSiteHost::hostOf(ScriptDocument* document)
{
    return document ? document->find<ScriptSiteHost>() : nullptr;
}

} // namespace ostrel
