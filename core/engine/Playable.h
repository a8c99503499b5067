#pragma once
// Base of every script item that plays. The engine's Playing state drives the play protocol:
// play() starts the item, execute() (each type's own action) finishes at once or leaves the item
// waiting; the item then finishes itself (finished()), on the next completed navigation, or by
// its time-out in tick(). The base also carries the settings every playable item has, the
// execution records of advanced tracing, and the warning path through which every failure during
// play becomes a "Playback Warning" entry under the item.
//
// Items play on the thread that owns their document; nothing here locks.

#include "core/engine/Documentable.h"
#include "core/engine/ExecutionContext.h"
#include "core/engine/JumpAction.h"
#include "core/model/ScriptItem.h"
#include "core/model/RarePart.h"
#include "core/model/StringTable.h"
#include "core/model/Summary.h"
#include "base/Text.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

// The browser layer's classes a playable names (the browsers act on its behalf).
class Browser;
class PlayedBrowse;
class NavigationListeners;
class PlayDocument;
class ScriptEngine;
class ResponsesItem;
class Step;

class Playable : public ScriptItem, public Summarizable, public Documentable {
    OSTREL_DECLARE_SERIAL(Playable)
public:
    enum RecordState : std::int32_t { RECORD_COMPLETE = 0, RECORD_IN_PROGRESS = 1 };
    enum PlayStatus : std::int32_t { PLAY_STATUS_NONE = 0 };
    using Executions = std::vector<std::unique_ptr<ExecutionContext>>;
    static constexpr std::int32_t QUIESCENCE_TIME_MS_DEFAULT = 500;
    // The version of the playable payload written.
    static constexpr unsigned PAYLOAD_VERSION = 14;
    // The category of the entries the warning path files.
    static constexpr std::wstring_view PLAYBACK_WARNING = L"Playback Warning";
    // The preference that switches execution records on (non-zero).
    static constexpr std::wstring_view ADVANCED_TRACING = L"Enable Advanced Tracing";

    Playable();
    explicit Playable(ScriptDocument* document);
    ~Playable() override;

    [[nodiscard]] Playable* asPlayable() override { return this; }
    // What the item plays with: its document as the one that plays (null for an item without a
    // document), and that document's engine (null without one).
    [[nodiscard]] PlayDocument* getPlayDocument() const;
    [[nodiscard]] ScriptEngine* getScriptEngine() const;
    // The item as a step, its subclasses included: what a dynamic_cast would give, without its
    // cost (play asks it of the parents of every item it plays).
    [[nodiscard]] virtual Step* asStep() { return nullptr; }
    [[nodiscard]] const Playable* asPlayable() const override { return this; }
    [[nodiscard]] virtual const Step* asStep() const { return nullptr; }

    // --- settings ---
    [[nodiscard]] const std::int32_t& getTimeoutSeconds() const { return m_timeoutSeconds; }
    void setTimeoutSeconds(const std::int32_t& seconds) { m_timeoutSeconds = seconds; }
    [[nodiscard]] const bool& getTimeoutEnabled() const { return m_timeoutEnabled; }
    void setTimeoutEnabled(const bool& enabled) { m_timeoutEnabled = enabled; }
    [[nodiscard]] const bool& getWaitForPageToLoad() const { return m_waitForPageToLoad; }
    void setWaitForPageToLoad(const bool& wait) { m_waitForPageToLoad = wait; }
    [[nodiscard]] const std::int32_t& getQuiescenceTimeMs() const { return m_quiescenceTimeMs; }
    void setQuiescenceTimeMs(const std::int32_t& ms) { m_quiescenceTimeMs = ms; }
    [[nodiscard]] const bool& getIsInherited() const { return m_isInherited; }
    void setIsInherited(const bool& inherited) { m_isInherited = inherited; }
    [[nodiscard]] const bool& getDisabled() const { return m_disabled; }
    void setDisabled(const bool& disabled) { m_disabled = disabled; }
    [[nodiscard]] const bool& getIgnoreErrors() const { return m_ignoreErrors; }
    void setIgnoreErrors(const bool& ignore) { m_ignoreErrors = ignore; }
    [[nodiscard]] const std::wstring& getErrorFilter() const { return rare().errorFilter; }
    void setErrorFilter(const std::wstring& filter);
    [[nodiscard]] const RecordState& getRecordState() const { return m_recordState; }
    void setRecordState(const RecordState& state) { m_recordState = state; }
    [[nodiscard]] const bool& getRecordResponses() const { return m_recordResponses; }
    void setRecordResponses(const bool& record) { m_recordResponses = record; }
    [[nodiscard]] const std::wstring& getTargetWindow() const { return rare().targetWindow; }
    void setTargetWindow(const std::wstring& window);
    [[nodiscard]] const std::wstring& getSourceLocation() const { return rare().sourceLocation; }
    void setSourceLocation(const std::wstring& location);
    [[nodiscard]] bool getTimedOut() const { return m_timedOut; }
    [[nodiscard]] bool getAwaitingNavigation() const { return m_awaitingNavigation; }
    // The item owns both actions; setting another one destroys the one it replaces.
    [[nodiscard]] JumpAction* getTimeoutAction() const { return m_timeoutAction.get(); }
    void setTimeoutAction(std::unique_ptr<JumpAction> action);
    [[nodiscard]] JumpAction* getErrorAction() const { return m_errorAction.get(); }
    void setErrorAction(std::unique_ptr<JumpAction> action);

    [[nodiscard]] const Executions& getExecutions() const { return m_executions; }
    // Milliseconds since the item's play started (on the engine's clock).
    [[nodiscard]] long getElapsedMs() const;
    [[nodiscard]] std::shared_ptr<PlayedBrowse> getLastBrowseContext() const { return m_lastBrowseContext; }
    void resetBrowseContext() { m_lastBrowseContext.reset(); }

    // --- play protocol ---
    // Starts the item; true when it finished at once (or failed: see the source).
    virtual bool play();
    virtual ExecutionContext* createExecutionRecord();
    // Moves play past the item and its contents.
    virtual void skip();
    [[nodiscard]] virtual bool isActive() = 0;
    [[nodiscard]] virtual PlayStatus getStatus() = 0;
    // The time-out check, on every timer tick for the current item and its playable ancestors.
    virtual void tick();
    // While the item plays: how many ms from now a tick will first finish it, for a player that
    // would rather sleep until then than tick it on a fixed beat; none when only ticking tells
    // (the default).
    [[nodiscard]] virtual std::optional<long> msUntilDue() const { return std::nullopt; }
    [[nodiscard]] virtual bool isAutoPause() { return false; }
    virtual void onNavigationComplete(std::shared_ptr<PlayedBrowse> context);
    // Leaves play: disconnects from the navigation signal and drops the browse.
    virtual void exitPlay();
    // The item's own action: true = finished now, false = still running.
    virtual bool execute() = 0;

    // The browser this item acts on: the target window's (variables expanded), else the active one.
    [[nodiscard]] Browser* getTargetBrowser();
    // True when the document records responses and no playable ancestor has recording off.
    [[nodiscard]] bool isHierarchyRecordEnabled() const;

    // --- warnings and execution records ---
    // The item's responses container, created (type TYPE_WARNINGS) at the head of its children.
    ResponsesItem* getResponses();
    // Records a playback warning unless an error filter of the item or an ancestor matches it.
    template <typename... Args> void warning(std::wstring_view fmt, const Args&... args)
    {
        addWarning(format(fmt, args...), Filtering::Apply);
    }
    // The same from a string resource; never filtered.
    template <typename... Args> void warning(unsigned resourceId, const Args&... args)
    {
        addWarning(format(loadString(resourceId), args...), Filtering::Skip);
    }
    // Whether the error filter of the item or of a playable ancestor matches the text.
    [[nodiscard]] bool isIgnorableError(std::wstring_view text);
    [[nodiscard]] ExecutionContext* getCurrentContext();
    void finalizeExecutionStatus();
    ExecutionContext* createCascadeRecord(long itemId);
    void clearExecutions();

    // ItemName, Documentation after the common fragments.
    [[nodiscard]] std::wstring toXml() const override;
    // The settings every playable item has, in stored order (with the actions and records).
    [[nodiscard]] static const PropertyTable<Playable>& propertyTable();
    void setModified(long id) override;

    static log4cpp::Category& log;

protected:
    // The document's play clock (tests move it by hand), else the system's.
    [[nodiscard]] long nowMs() const;
    // Settles the status, announces the item as played and leaves play.
    virtual void finished();
    // For an item that waits on its own page load: lets the base handle the navigation, then
    // finishes the item unless the base already did or the item is no longer the one playing.
    void finishAfterNavigation(std::shared_ptr<PlayedBrowse> context);
    // The playable payload; version is the item version of the stored header.
    void serializePayload(CXArchive& archive, unsigned version) override;
    // The name and documentation alone, as the playable payload stores them: for the classes that
    // store no playable payload (suites, tests, thread items), as a hook of their own tables.
    void archiveNameAndDocumentation(CXArchive& archive);
    // True when the scope (nearest enclosing step, test or suite) holds the other item.
    [[nodiscard]] bool isInScope(Playable* other) const;
    // The advanced-tracing preference of the item's document is on.
    [[nodiscard]] bool isTracingEnabled() const;
    // Appends a record made elsewhere (steps number their repetitions themselves).
    void appendExecution(std::unique_ptr<ExecutionContext> record) { m_executions.push_back(std::move(record)); }
    [[nodiscard]] ExecutionContext* newestExecution() const
    {
        return m_executions.empty() ? nullptr : m_executions.back().get();
    }

private:
    // The texts few items set, made on the first value other than empty: a script holds many
    // thousand items, and each would otherwise carry all of them.
    struct Rare {
        std::wstring errorFilter;
        std::wstring targetWindow;
        std::wstring sourceLocation;
    };
    [[nodiscard]] const Rare& rare() const { return m_rare.get(); }
    template <auto Field> void setRare(const std::wstring& value) { m_rare.template set<Field>(value); }
    // The part's member for the property table (see PartUse).
    template <auto Field> static std::wstring* rareField(Playable& item, PartUse use)
    {
        return item.m_rare.template field<Field>(use);
    }
    enum class Filtering { Apply, Skip };
    void addWarning(const std::wstring& message, Filtering filtering);
    [[nodiscard]] static std::wstring loadString(unsigned resourceId);
    // Runs the item's action; what it throws is turned into a warning (see play).
    bool executeGuarded();
    // A failed execution finishes the item anyway, so that play goes on.
    void finishFailed();
    void announcePlayed();
    [[nodiscard]] Playable* getCurrentPlayingItem() const;
    void serializeExecutions(CXArchive& archive);
    void serializeTimeoutAction(CXArchive& archive);
    void serializeErrorAction(CXArchive& archive);

    std::shared_ptr<PlayedBrowse> m_lastBrowseContext;
    bool m_timedOut = false;
    RecordState m_recordState = RECORD_COMPLETE;
    bool m_ignoreErrors = false;
    bool m_disabled = false;
    std::int32_t m_quiescenceTimeMs = QUIESCENCE_TIME_MS_DEFAULT;
    bool m_recordResponses = true;
    bool m_waitForPageToLoad = false;
    bool m_timeoutEnabled = false;
    std::int32_t m_timeoutSeconds = 0;
    std::unique_ptr<JumpAction> m_timeoutAction;
    std::unique_ptr<JumpAction> m_errorAction;
    long m_playStartMs = 0;
    // The document's waiting items while this one waits among them (see NavigationListeners).
    std::shared_ptr<NavigationListeners> m_navigationListeners;
    bool m_awaitingNavigation = false;
    bool m_isInherited = false;
    Executions m_executions;
    RarePart<Rare> m_rare;
};

} // namespace ostrel
