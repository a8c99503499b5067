#pragma once
// The record of one HTTP exchange that a browser made (URL, request headers and body, response
// code, headers and body, times), and the process-wide services the capture needs beside it: the
// shared cache of recent records, the quiescence clock of all network activity, the request log
// shown live by the program, and the per-thread capture switch (Disabler).
//
// Records are shared (std::shared_ptr). A record is written by the capture of its own request on
// the browser's thread and read by others after they found it in the cache; the fields are not
// locked, so readers on other threads must only read records that are complete.
//
// Locks: the cache (with the capture switch), the clock and the log each have their own mutex;
// no operation holds two, and none calls out or emits while holding one.

#include "core/archive/Persistent.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class RequestInfo : public Persistent {
    OSTREL_DECLARE_SERIAL(RequestInfo)
public:
    using Ptr = std::shared_ptr<RequestInfo>;
    using List = std::vector<Ptr>;
    // The clock of record times and eviction (milliseconds, MsTimer's absolute clock by default).
    using Clock = std::function<long()>;

    static constexpr std::int32_t DEFAULT_MAX_CAPTURE_SIZE = 1572863;
    static constexpr std::size_t CONTENT_GROW_BY = 131070;
    static int CACHE_SIZE_EVICTION_THRESHOLD; // 30
    static int CACHE_AGE_MS_EVICTION_THRESHOLD; // 60000
    static constexpr std::size_t LOG_LIMIT = 32768;
    static constexpr std::size_t LOG_MIN_CUT = 1024;

    // Times from the clock, calendar time now, capture limit from setMaxCaptureSize.
    RequestInfo();
    RequestInfo(const RequestInfo&) = default;
    RequestInfo& operator=(const RequestInfo&) = default;
    ~RequestInfo() override;

    // Archives only "url", "timeMs", "endTimeMs", in that order.
    void Serialize(CXArchive& archive) override;

    // The body as one byte per character, embedded zero bytes kept. Rebuilt whenever the body has
    // grown since the last call, so a body read while it was still arriving is never kept short.
    [[nodiscard]] const std::string& getContentAsString();
    // Whether the raw request headers were captured (the same as requestSent).
    [[nodiscard]] bool requestHeadersCaptured() const { return requestSent; }

    std::wstring url;
    std::wstring contentType; // the Content-Type value (HeaderText::contentTypeOf)
    std::wstring responseHeaders; // "Response: " URL, one "Redirected to " line per hop, headers
    std::wstring requestHeaders; // as sent, captured once
    std::vector<std::uint8_t> content;
    std::vector<std::uint8_t> postData;
    std::time_t timeStamp = 0;
    bool fromCache = false;
    bool requestSent = false; // requestHeaders were captured
    std::uint32_t responseCode = 0;
    bool complete = false;
    std::int32_t timeMs = 0;
    std::int32_t endTimeMs = 0; // 0 until the body ended
    bool terminated = false;
    std::vector<std::wstring> redirects;
    std::int32_t maxCaptureSize = DEFAULT_MAX_CAPTURE_SIZE;

    // --- the cache of recent records ---
    // Appends the record, then evicts from the front while the cache holds more than
    // CACHE_SIZE_EVICTION_THRESHOLD records and the front one is older than
    // CACHE_AGE_MS_EVICTION_THRESHOLD ms.
    static void cache(const Ptr& record);
    // Appends to `records` every cached record with timeMs >= sinceMs, oldest first.
    static void since(List& records, long sinceMs);
    // The newest cached record, or null.
    [[nodiscard]] static Ptr last();
    // A copy of the cache, oldest first (the cache itself is never handed out).
    [[nodiscard]] static List snapshot();
    // Empties the cache (a new run; tests).
    static void clearCache();

    // --- capture switch ---
    // False on a thread that holds a Disabler.
    [[nodiscard]] static bool isEnabled();
    // While one lives, the creating thread's requests are not captured (their activity still
    // touches the quiescence clock). Must be destroyed on the thread that made it.
    class Disabler {
    public:
        Disabler();
        Disabler(const Disabler&) = delete;
        Disabler& operator=(const Disabler&) = delete;
        ~Disabler();
    };

    // --- quiescence clock of all network activity ---
    static void touch();
    // Milliseconds since the last touch.
    [[nodiscard]] static long quiescenceTimeMs();

    // --- the request log ---
    // Appends a text block with the values of secret headers masked (HeaderText::maskSecrets);
    // past LOG_LIMIT characters the front is cut at the first line feed at or after LOG_MIN_CUT
    // (at LOG_MIN_CUT when there is none), then logUpdated fires (after the lock is released).
    static void logRequest(std::wstring_view block);
    struct LogSnapshot {
        std::wstring text;
        std::uint64_t start = 0; // absolute position of text's first character
    };
    [[nodiscard]] static LogSnapshot logSnapshot();
    static void clearLog();
    // Fires on the appending thread after each append; slots may read the log.
    static boost::signals2::signal<void()> logUpdated;

    // --- settings and clock ---
    // The capture limit given to new records ("Maximum Capture Size"); set by the program at start.
    static void setMaxCaptureSize(std::int32_t bytes);
    // Replaces the clock (tests); an empty function restores MsTimer's absolute clock.
    static void setClock(Clock clock);
    [[nodiscard]] static long now();

    static log4cpp::Category& log;

private:
    std::string m_contentString;
};

// Predicate: the record's URL contains the text (case-sensitive), the text taken after its
// leading run of '/' and '.' characters. Keeps its own copy of the text.
class RequestInfoUrlMatch {
public:
    explicit RequestInfoUrlMatch(std::wstring_view text);
    virtual ~RequestInfoUrlMatch() = default;
    virtual bool operator()(const RequestInfo::Ptr& record) const;
    [[nodiscard]] const std::wstring& getText() const { return m_text; }

private:
    std::wstring m_text;
};

// Predicate: the URL matches as above, the request headers contain headerText when it is set (a
// multipart boundary), and the record has post data.
class RequestInfoUrlMatchWithPostData : public RequestInfoUrlMatch {
public:
    explicit RequestInfoUrlMatchWithPostData(std::wstring_view text)
        : RequestInfoUrlMatch(text)
    {
    }
    bool operator()(const RequestInfo::Ptr& record) const override;

    std::wstring headerText;
};

} // namespace ostrel
