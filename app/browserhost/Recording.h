#pragma once
// The engine state in which the tester's browsing becomes script items. It does not watch the
// browser: the browser host turns browser events into browse contexts and document signals, and
// this state reacts to five of them. In request mode each browse becomes a Request (a
// RecordingRequest placeholder stands in the step while it loads); in navigation record mode it
// becomes a Navigation, preceded by a FormPopulator per form with the fields the tester changed.
// Passive navigations (clicks that load nothing) and XMLHttpRequests made after a page loaded are
// recorded too, as the preferences say.
//
// Runs on the document's (UI) thread. Signal handlers and the tick are event-loop boundaries:
// nothing thrown while recording leaves them (it is logged as an error).

#include "core/browser/FormStateCapture.h"
#include "core/engine/EngineStates.h"

#include <boost/signals2/connection.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class PlayDocument;

class BrowseContext;
class Navigation;
class RecordingHost;
class Step;
class RecordingRequest;
class Request;
class RequestInfo;

class Recording : public BaseState, public RecordingState, public std::enable_shared_from_this<Recording> {
public:
    static constexpr std::wstring_view RECORD_PASSIVE = L"Record Passive Navigations";
    static constexpr int RECORD_PASSIVE_DEFAULT = 1;
    static constexpr std::wstring_view PASSIVE_TIMEOUT = L"Record Passive Navigation Timeout";
    static constexpr int PASSIVE_TIMEOUT_DEFAULT = 500;
    static constexpr std::wstring_view RECORD_XHR = L"Record XHR Requests";
    static constexpr int RECORD_XHR_DEFAULT = 1;
    // A completion counts once the browser has stayed complete this long.
    static constexpr long CONFIRMATION_MS = 300;
    // A recorded item waits this much longer than the longest pause seen while recording, at most
    // MAX_QUIESCENCE_MS.
    static constexpr long QUIESCENCE_MARGIN_MS = 200;
    static constexpr long MAX_QUIESCENCE_MS = 3000;
    // View-update hints this state sends.
    static constexpr long HINT_REFRESH = 0;
    static constexpr long HINT_ITEM_RECORDED = 4;
    static constexpr long HINT_RECORDING_DONE = 6;
    static constexpr long HINT_PAGE_CHANGED = 20;

    // The engine's document must implement RecordingHost; without it nothing is recorded.
    explicit Recording(ScriptEngine& engine);
    ~Recording() override;

    bool play() override;
    void record() override { }
    void stop() override;
    ScriptEngineState* enter() override;
    ScriptEngineState* tick() override;
    void leave() override;

    // Completes the browse in progress now when a request placeholder stands in the script for it,
    // as leaving the state does: the placeholder becomes the Request, with what the browse
    // captured so far. The document does this before it saves, which never writes a placeholder.
    void completeBrowseInProgress();

    // The navigation recorded during the current browse (0: none); the tree colours it.
    [[nodiscard]] long getRecordingItemId() const override { return recordingItemId; }

    // The document's signals (public for the browser host's tests; each guards itself).
    void onNewBrowse(const std::shared_ptr<BrowseContext>& context);
    void onNavigationComplete(const std::shared_ptr<BrowseContext>& context);
    void onPassiveNavigation(const std::shared_ptr<BrowseContext>& context);
    void onXhrRequest(const std::shared_ptr<BrowseContext>& context, const std::wstring& url);
    void onXhrResponse(const std::shared_ptr<BrowseContext>& context, const std::shared_ptr<RequestInfo>& record,
        const std::wstring& url);

    // The quiescence time a recorded item gets after `observed` ms of interrupted quiet were seen.
    [[nodiscard]] static long adjustedQuiescenceMs(long current, long observed);
    // Pages of the program itself, never recorded.
    [[nodiscard]] static bool isInternalPage(std::wstring_view url);

    static log4cpp::Category& log;

private:
    void newBrowse(const std::shared_ptr<BrowseContext>& context);
    void navigationComplete(const std::shared_ptr<BrowseContext>& context);
    void recordPassiveNavigation();
    void confirmComplete();
    Request* createRequest(RecordingRequest& placeholder);
    // The populators of changed forms go to the step first; the caller appends the navigation.
    // `compared` (when given) takes the forms of the context's page as they were compared, when
    // they were.
    std::unique_ptr<Navigation> recordNavigation(
        const std::shared_ptr<BrowseContext>& context, std::optional<FormStates>* compared = nullptr);
    void recordChangedForms(const std::shared_ptr<BrowseContext>& context, std::optional<FormStates>* compared);
    void completeXhrRequest(Request& request, const RequestInfo& record);
    void flushPendingXhrs();
    void adjustQuiescence(long itemId);
    void removeItem(long id);
    [[nodiscard]] RecordingRequest* findRecordingRequest(ScriptItem* root) const;
    [[nodiscard]] bool isRecordFiltered(std::wstring_view text) const;
    [[nodiscard]] int preference(std::wstring_view name, int defaultValue) const;
    [[nodiscard]] PlayDocument& document() const;
    [[nodiscard]] Step* recordingStep() const;
    [[nodiscard]] long nowMs() const;
    // Runs a handler so that nothing it throws leaves it.
    template <typename Action> void guarded(const wchar_t* what, Action&& action) noexcept;

    RecordingHost* m_host = nullptr;
    long recordingItemId = 0;
    bool completionPending = false;
    std::shared_ptr<BrowseContext> browseContext;
    long completionStartMs = 0; // the engine's clock, as completionTimer and passiveTimer of old
    long passiveStartMs = 0;
    std::shared_ptr<BrowseContext> passiveBrowseContext;
    boost::signals2::scoped_connection newBrowseConnection;
    boost::signals2::scoped_connection navigationCompleteConnection;
    boost::signals2::scoped_connection passiveNavigationConnection;
    boost::signals2::scoped_connection xhrRequestConnection;
    boost::signals2::scoped_connection xhrResponseConnection;
    std::map<std::wstring, long> pendingXhrs; // URL -> id of the Request recorded for it
};

} // namespace ostrel
