#pragma once
// The host side of one hosted JavaScript engine of a document: the engine sees the document's
// automation object as "ostrel", its members also global (the window's whole object when the
// host offers it, else result, getVariable, setVariable and info) and the document's active
// browser as "browser" (location, navigate), and nothing else: no files, no modules, no
// processes. It runs only script text handed to it by items of the script
// the user opened. The document keeps one site per name (ScriptSiteHost). Play thread only.
//
// The engine runs on a thread of the site's own, so that a script that does not return leaves the
// play thread free to wait as its program needs (the window keeps its events flowing through the
// host's wait pump, and Stop reaches the script). What the script calls on its objects still runs
// on the play thread, which carries those calls out while it waits. Every run, the source's load
// included, ends at its limit however the script calls: the limit ends a call's wait ("sleep"),
// the script is interrupted once the call returns, and the waiting thread keeps its pump turning
// between calls.

#include "base/GenericException.h"
#include "platform/scripthost/JsEngine.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

// The methods of a document's automation object, by name, as a hosted script calls them.
using AutomationMethods = std::map<std::wstring, scripthost::HostMethod>;

// A document's automation object as hosted scripts see it: the methods of "ostrel" (global too),
// and what makes the rest of it: the calls of a hidden object (AUTOMATION_HELPER) and the script
// text, run once in each new engine after its objects, that with them gives "ostrel" its
// properties and turns the items its calls answer into objects of the script.
struct HostedAutomation {
    static constexpr std::wstring_view AUTOMATION_HELPER = L"__ostrelAutomation";
    AutomationMethods methods;
    AutomationMethods helper;
    std::wstring setup;
};

class ScriptDocument;
class ScriptSiteHost;

class ScriptSite {
public:
    static constexpr std::wstring_view BUSY_TEXT = L"The script host %s is still running a script";

    // `document` (and `host`, when given) must outlive the site.
    ScriptSite(std::wstring name, ScriptDocument& document, ScriptSiteHost* host = nullptr);
    ScriptSite(const ScriptSite&) = delete;
    ScriptSite& operator=(const ScriptSite&) = delete;
    ~ScriptSite();

    // A run that its limit ended (Stopped) rather than the script.
    class Stopped : public GenericException {
    public:
        Stopped(std::wstring message, bool atDeadline)
            : GenericException(std::move(message))
            , m_atDeadline(atDeadline)
        {
        }
        // Its time ran out (else a stop was requested).
        [[nodiscard]] bool atDeadline() const { return m_atDeadline; }

    private:
        bool m_atDeadline;
    };

    [[nodiscard]] const std::wstring& getName() const { return m_name; }
    // Runs the text as statements. Throws GenericException with the error and its line (counted
    // from 1 in the text) when it threw or did not parse, and Stopped when the limit (or the
    // host's abandonCalls) ended it. A call made while the site's script runs (from the wait's
    // pump) throws BUSY_TEXT.
    void exec(const std::wstring& text, const scripthost::RunLimit& limit);
    // Runs an item's source once per site, within the limit: a second call with the same text
    // does nothing (a load that the limit ended runs again next time).
    void load(const std::wstring& source, const scripthost::RunLimit& limit);
    [[nodiscard]] bool isLoaded(const std::wstring& source) const { return m_loaded.contains(source); }
    // A global variable as text; none when the script has not set it (or a script runs).
    [[nodiscard]] std::optional<std::wstring> getVariable(const std::wstring& name);
    [[nodiscard]] bool hasFunction(const std::wstring& name);

    static log4cpp::Category& log;

    class Worker;

private:
    void onWorker(std::function<void()> job);
    // Worker: waits that long, or until the run under way is stopped or reaches its deadline.
    void sleep(double milliseconds);

    std::wstring m_name;
    ScriptSiteHost* m_host;
    std::unique_ptr<Worker> m_worker;
    std::unique_ptr<scripthost::JsEngine> m_engine; // made, used and ended on the worker
    bool m_busy = false; // the play thread waits for a job of the worker
    const scripthost::RunLimit* m_run = nullptr; // the run under way (worker)
    std::set<std::wstring> m_loaded;
};

// A document that keeps script sites. Items find it with hostOf.
class ScriptSiteHost {
public:
    ScriptSiteHost() = default;
    ScriptSiteHost(const ScriptSiteHost&) = delete;
    ScriptSiteHost& operator=(const ScriptSiteHost&) = delete;
    virtual ~ScriptSiteHost() = default;

    // The site of that name, made on first request.
    [[nodiscard]] virtual std::shared_ptr<ScriptSite> getScriptSite(const std::wstring& name) = 0;
    [[nodiscard]] static ScriptSiteHost* hostOf(ScriptDocument* document);

    // A stop requested on it (from any thread) ends the script running in any of the document's
    // sites. Set on the document's thread before play; none by default.
    void setStopToken(std::stop_token stop) { m_stop = std::move(stop); }
    [[nodiscard]] const std::stop_token& getStopToken() const { return m_stop; }

    // What the document's thread does between its looks while it waits for a site's script (the
    // window: keep its events flowing); none: it only waits. Set on the document's thread.
    void setWaitPump(std::function<void()> pump) { m_pump = std::move(pump); }
    [[nodiscard]] const std::function<void()>& getWaitPump() const { return m_pump; }
    // How the document's thread waits for a site's script when it must not block (a load-test
    // session that shares its thread with others): wait returns once wake has been called since
    // its last return, and wake comes from the site's own thread. None: the thread blocks, as
    // the pump says. Set on the document's thread.
    class Waiter {
    public:
        virtual ~Waiter() = default;
        virtual void wait() = 0;
        virtual void wake() = 0;
    };
    void setWaiter(std::shared_ptr<Waiter> waiter) { m_waiter = std::move(waiter); }
    [[nodiscard]] const std::shared_ptr<Waiter>& getWaiter() const { return m_waiter; }
    // The document's automation object that scripts see as "ostrel" (the window's); sites made
    // afterwards take it. Set on the document's thread; none by default.
    void setAutomation(HostedAutomation automation) { m_automation = std::move(automation); }
    [[nodiscard]] const HostedAutomation& getAutomation() const { return m_automation; }
    // Whether a script's error is also shown to the user in a message box (the window, while it
    // is not silent); else it is a playback warning only. Set on the document's thread.
    void setShowScriptErrors(bool show) { m_showErrors = show; }
    [[nodiscard]] bool showsScriptErrors() const { return m_showErrors; }
    // Whether the document's thread is waiting for a site's script (the play engine must not be
    // entered meanwhile).
    [[nodiscard]] bool isInCall() const { return m_calls > 0; }
    // Ends the scripts the document's thread waits for, as a stop of play would. Document's thread.
    void abandonCalls() { m_callStop.request_stop(); }

    // For the sites: brackets a wait; the token is stopped by abandonCalls.
    [[nodiscard]] std::stop_token enterCall();
    void leaveCall() { --m_calls; }

private:
    std::stop_token m_stop;
    std::function<void()> m_pump;
    std::shared_ptr<Waiter> m_waiter;
    HostedAutomation m_automation;
    bool m_showErrors = false;
    int m_calls = 0;
    std::stop_source m_callStop;
};

} // namespace ostrel
