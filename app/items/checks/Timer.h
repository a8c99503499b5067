#pragma once
// Pauses play for a fixed or a random number of milliseconds (expressions that may hold variable
// references); with check children it keeps waiting after the time is up until every check
// passes. With cascade it inserts the same pause after each later item of its scope: it holds
// play as a pending timer of the document and then lets play complete that item.

#include "core/engine/Playable.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <string>

namespace ostrel {

class Timer : public Playable {
    OSTREL_DECLARE_SERIAL(Timer)
public:
    static constexpr std::int32_t WAIT_FIXED = 0;
    static constexpr std::int32_t WAIT_RANDOM = 1;

    Timer();
    explicit Timer(ScriptDocument* document);
    ~Timer() override;

    [[nodiscard]] const std::int32_t& getWaitType() const { return m_waitType; }
    void setWaitType(const std::int32_t& type) { m_waitType = type; }
    [[nodiscard]] const std::wstring& getUpperMs() const { return m_upperMs; }
    void setUpperMs(const std::wstring& ms) { m_upperMs = ms; }
    [[nodiscard]] const std::wstring& getLowerMs() const { return m_lowerMs; }
    void setLowerMs(const std::wstring& ms) { m_lowerMs = ms; }
    [[nodiscard]] const bool& getCascade() const { return m_cascade; }
    void setCascade(const bool& cascade) { m_cascade = cascade; }
    [[nodiscard]] const std::wstring& getWaitMs() const { return m_waitMs; }
    void setWaitMs(const std::wstring& ms) { m_waitMs = ms; }
    [[nodiscard]] bool isCascadePending() const { return m_cascadePending; }

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    void tick() override;
    // During its own pause without checks or a time-out: when the pause is over.
    [[nodiscard]] std::optional<long> msUntilDue() const override;
    bool execute() override;
    virtual void afterItemPlay(Playable* played);

    // The wait of the current sleep in ms, computed once per sleep (-1: the expression was empty,
    // which ends the wait at once). Unreadable expressions are warnings on the item and give 0.
    [[nodiscard]] int getWaitTime();
    // True when every check of the subtree passes (no checks: true).
    [[nodiscard]] bool checksPass();

    static log4cpp::Category& log;

    // The wait settings, in stored order.
    [[nodiscard]] static const PropertyTable<Timer>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void serializeWaitMs(CXArchive& archive, const ArchivedFormat& archived);
    // Ends a cascading wait that play left; the timer stops holding play.
    void abandonCascade();

    std::int32_t m_waitType = WAIT_FIXED;
    std::wstring m_upperMs { L"2000" };
    std::wstring m_lowerMs { L"1000" };
    bool m_cascade = false;
    std::wstring m_waitMs { L"1000" };
    bool m_sleepDone = false;
    bool m_cascadePending = false;
    std::int32_t m_waitTimeMs = -1;
    long m_waitStartMs = 0;
    boost::signals2::scoped_connection m_itemPlayedConnection;
    boost::signals2::scoped_connection m_tickConnection;
};

} // namespace ostrel
