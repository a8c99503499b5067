#pragma once
// The state of one browse of one browser: from the start of a navigation until the page and its
// frames have loaded and the network has been quiet long enough, plus everything seen meanwhile:
// navigations and XMLHttpRequests, the captured request records, errors and message boxes, the
// page events that started it, the window that opened this one, and the tail of a web server's
// log written meanwhile. Each browser owns one context and reuses it; clear() starts a new browse.
//
// Shared through std::shared_ptr (signals carry it, responses are built from it). Used on the
// owning browser's thread only; not locked. It reads the request cache, which locks itself.
// Not copyable: it owns its error and message items.

#include "core/browser/BrowserHandles.h"
#include "core/browser/BrowserNavigation.h"
#include "core/browser/RequestInfo.h"
#include "core/engine/PlayedBrowse.h"
#include "base/MsTimer.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class BrowseEvent;
class FrameStack;
class PreferenceSource;
class ScriptItem;

class BrowseContext : public PlayedBrowse {
public:
    enum BrowseState { NEW = 0, WAIT_RESPONSE = 1, WAIT_COMPLETE = 2, WAIT_QUIESCENCE = 3, COMPLETE = 4 };
    struct WindowSize {
        int width = 0;
        int height = 0;
    };
    // Errors (ResponseError) and message boxes (MessageBoxItem) are script items the context owns.
    using Items = std::vector<std::unique_ptr<ScriptItem>>;
    using Navigations = std::vector<BrowserNavigation>;

    static constexpr std::uint64_t MAX_LOGFILE_READ = 262144;
    static constexpr int DEFAULT_MAX_CACHED_REQUESTS = 6;

    // Neither is owned; both may be null. Starts a browse (clear).
    BrowseContext(Browser* browser, PreferenceSource* preferences);
    BrowseContext(const BrowseContext&) = delete;
    BrowseContext& operator=(const BrowseContext&) = delete;
    ~BrowseContext() override;

    // The browse the engine handed on as a PlayedBrowse; null for null and for a browse of
    // another kind.
    [[nodiscard]] static std::shared_ptr<BrowseContext> from(const std::shared_ptr<PlayedBrowse>& browse);

    // "NEW", "WAIT_RESPONSE", "WAIT_COMPLETE", "WAIT_QUIESCENCE", "COMPLETE", else "UNKNOWN".
    [[nodiscard]] static std::wstring stringFromState(int state);

    // --- the state machine ---
    [[nodiscard]] BrowseState getState() const { return m_state; }
    // Entering WAIT_QUIESCENCE restarts the quiet clock; entering COMPLETE keeps its time.
    void setState(BrowseState state);
    // Activity of this browse: in WAIT_QUIESCENCE remembers the quiet time it interrupted; always
    // restarts the quiet clock. Never changes the state.
    void touch();
    // The quiet time: in WAIT_QUIESCENCE the clock, in COMPLETE the time it completed with, else -1.
    [[nodiscard]] long quiescenceTimeMs() const override;
    // COMPLETE now (the browser gave up waiting or is closing).
    void setForcedCompletion(bool forced);
    // Collects the request records captured since the browse began, then COMPLETE.
    void setBrowseComplete(bool complete);
    // Starts a new browse (see the class comment); keeps the newest "MaxCachedRequests" records.
    void clear();
    // What clear() does to a context that nothing changed since it was cleared: the clocks, the
    // kept records and the server log's mark start anew, everything else is as clear() left it.
    void restart();
    // A new window's context takes over its opener's browse.
    void initialize(const std::shared_ptr<BrowseContext>& other);

    // --- navigations ---
    // Appends; unless the URL is a "javascript:" URL the state becomes WAIT_RESPONSE.
    void push(BrowserNavigation navigation);
    [[nodiscard]] bool containsNavigation(std::wstring_view url) const;
    // An XMLHttpRequest's response arrived: marks the first open entry of that URL (or of the
    // record's URL) complete, counts as activity; false when there is no open entry.
    bool completeXHR(std::wstring_view url, const RequestInfo::Ptr& record);
    [[nodiscard]] Navigations& getNavigations() { return m_navigations; }
    [[nodiscard]] Navigations& getXMLHttpRequests() { return m_xmlHttpRequests; }
    [[nodiscard]] const BrowserNavigation& getInitialNavigation() const { return m_initialNavigation; }
    void setInitialNavigation(const BrowserNavigation& navigation) { m_initialNavigation = navigation; }

    // --- the window that started the browse ---
    // Kept only when none is set (until clear); empties the XMLHttpRequests.
    void setInitialDispatch(const FrameId& frame);
    // True when none is set or it is that frame.
    [[nodiscard]] bool IsInitialDispatch(const FrameId& frame) const;
    [[nodiscard]] std::optional<FrameId> getInitialDispatch() const { return m_initialDispatch; }
    // No initial dispatch, on a browser whose navigations name their window.
    [[nodiscard]] bool isPassive() const;

    // --- errors, messages, records ---
    void addError(std::unique_ptr<ScriptItem> error); // takes ownership of a ResponseError
    void addMessage(std::unique_ptr<ScriptItem> message); // takes ownership of a MessageBoxItem
    [[nodiscard]] const Items& getErrors() const { return m_errors; }
    [[nodiscard]] const Items& getMessages() const { return m_messages; }
    [[nodiscard]] std::shared_ptr<RequestInfo::List> getRequests() const { return m_requests; }

    // --- the server log ---
    // Remembers the end of the server log (when capture is on) as the start of this browse's part.
    void markServerLogFilePosition();
    // The server log written since the mark, at most MAX_LOGFILE_READ bytes, as text.
    [[nodiscard]] std::wstring getLogContent();
    void resetLogFile();

    // --- plain accessors ---
    [[nodiscard]] Browser* getBrowser() const { return m_browser; }
    void resetBrowser() { m_browser = nullptr; }
    [[nodiscard]] std::vector<FrameId>& getDispatches() { return m_dispatches; }
    [[nodiscard]] std::map<FrameId, long>& getDispatchResponses() { return m_dispatchResponses; }
    [[nodiscard]] std::set<long>& getDownloads() { return m_downloads; }
    [[nodiscard]] const std::wstring& getHeaders() const { return m_headers; }
    void setHeaders(std::wstring headers) { m_headers = std::move(headers); }
    [[nodiscard]] const std::string& getPostData() const { return m_postData; }
    void setPostData(std::string postData) { m_postData = std::move(postData); }
    [[nodiscard]] long getDurationMs() const override { return m_durationMs; }
    void setDurationMs(long duration) override { m_durationMs = duration; }
    [[nodiscard]] bool getErrorFlag() const override { return m_errorFlag; }
    void setErrorFlag(bool error) { m_errorFlag = error; }
    [[nodiscard]] std::uint32_t getErrorCode() const { return m_errorCode; }
    void setErrorCode(std::uint32_t code) { m_errorCode = code; }
    [[nodiscard]] bool getContinueOnDocumentComplete() const { return m_continueOnDocumentComplete; }
    void setContinueOnDocumentComplete(bool value) { m_continueOnDocumentComplete = value; }
    [[nodiscard]] bool getInitialDispatchComplete() const { return m_initialDispatchComplete; }
    void setInitialDispatchComplete(bool value) { m_initialDispatchComplete = value; }
    [[nodiscard]] const WindowSize& getNewWindowSize() const { return m_newWindowSize; }
    void setNewWindowSize(WindowSize size) { m_newWindowSize = size; }
    [[nodiscard]] const std::wstring& getFormEncoding() const { return m_formEncoding; }
    void setFormEncoding(std::wstring encoding) { m_formEncoding = std::move(encoding); }
    [[nodiscard]] const std::wstring& getReadyState() const { return m_readyState; }
    void setReadyState(std::wstring state) { m_readyState = std::move(state); }
    [[nodiscard]] const std::wstring& getLastDocumentCompleted() const { return m_lastDocumentCompleted; }
    void setLastDocumentCompleted(std::wstring url) { m_lastDocumentCompleted = std::move(url); }
    [[nodiscard]] bool getForcedCompletion() const { return m_forcedCompletion; }
    [[nodiscard]] bool getBrowseComplete() const { return m_browseComplete; }
    [[nodiscard]] long getBrowseBeginTimeMs() const { return m_browseBeginTimeMs; }
    [[nodiscard]] long getMaxInterruptedQuiescenceTimeMs() const { return m_maxInterruptedQuiescenceTimeMs; }
    [[nodiscard]] std::shared_ptr<FrameStack> getOpener() const { return m_opener; }
    void setOpener(std::shared_ptr<FrameStack> opener) { m_opener = std::move(opener); }
    [[nodiscard]] std::shared_ptr<BrowseEvent> getEvent() const { return m_event; }
    void setEvent(std::shared_ptr<BrowseEvent> event) { m_event = std::move(event); }
    [[nodiscard]] std::shared_ptr<BrowseEvent> getMouseOverEvent() const { return m_mouseOverEvent; }
    void setMouseOverEvent(std::shared_ptr<BrowseEvent> event) { m_mouseOverEvent = std::move(event); }
    [[nodiscard]] std::shared_ptr<BrowseEvent> getRawClickEvent() const { return m_rawClickEvent; }
    void setRawClickEvent(std::shared_ptr<BrowseEvent> event) { m_rawClickEvent = std::move(event); }
    [[nodiscard]] std::shared_ptr<BrowseContext> getOpenerContext() const { return m_openerContext; }

    static log4cpp::Category& log;

private:
    // The part of clear() and restart() that time changes: the browse's clocks, the records kept
    // (the preference may have changed) and the server log's mark.
    void begin();
    // Logs "%s ==> %s" when the state really changes.
    void changeState(BrowseState state);
    // The "Enable Server Log Capture" preference is on.
    [[nodiscard]] bool serverLogEnabled() const;

    BrowseState m_state = NEW;
    Items m_messages;
    long m_durationMs = -1;
    bool m_forcedCompletion = false;
    std::string m_postData;
    std::wstring m_headers;
    BrowserNavigation m_initialNavigation;
    bool m_continueOnDocumentComplete = false;
    Navigations m_navigations;
    Navigations m_xmlHttpRequests;
    std::wstring m_lastDocumentCompleted;
    std::optional<FrameId> m_initialDispatch;
    std::shared_ptr<FrameStack> m_opener;
    bool m_initialDispatchComplete = false;
    bool m_browseComplete = false;
    bool m_errorFlag = false;
    std::uint32_t m_errorCode = 0;
    WindowSize m_newWindowSize;
    Browser* m_browser;
    Items m_errors;
    std::uint64_t m_logFilePosition = 0;
    MsTimer m_timer;
    long m_completionQuietMs = 0;
    long m_maxInterruptedQuiescenceTimeMs = -1;
    std::wstring m_formEncoding;
    long m_browseBeginTimeMs = 0;
    std::shared_ptr<BrowseEvent> m_event;
    std::shared_ptr<BrowseEvent> m_mouseOverEvent;
    std::shared_ptr<BrowseEvent> m_rawClickEvent;
    std::wstring m_readyState;
    std::shared_ptr<std::ifstream> m_logFile;
    std::shared_ptr<BrowseContext> m_openerContext;
    std::shared_ptr<RequestInfo::List> m_requests;
    std::vector<FrameId> m_dispatches;
    std::map<FrameId, long> m_dispatchResponses;
    std::set<long> m_downloads;
    PreferenceSource* m_preferences;
};

} // namespace ostrel
