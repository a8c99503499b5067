#pragma once
// Play counters of an item or a container of results: plays, successes, failures, assertions,
// warnings, time-outs, reviews and response times. Worker threads, the results listener and the
// UI thread update one summary concurrently; each update holds the summary's lock and is repeated
// on the chained interval summary, whose lock it takes while holding its own (never the reverse).

#include "core/model/Forward.h"
#include "core/archive/Persistent.h"
#include "base/SpinLock.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Summary : public Persistent {
    OSTREL_DECLARE_SERIAL(Summary)
public:
    static constexpr std::size_t NUM_COUNTABLE_ATTRIBUTES = 6;
    // "played", "succeeded", "failed", "assertions", "warnings", "timeouts", in this order.
    static const std::array<std::wstring_view, NUM_COUNTABLE_ATTRIBUTES> COUNTABLE_ATTRIBUTES;

    Summary();
    // Copies the counters and times (read under the other's lock), not the interval summary.
    Summary(const Summary& other);
    Summary& operator=(const Summary& other);
    ~Summary() override;

    // One play of that response time (ms): counts it as a success or a failure and updates the
    // maximum and the running average.
    void played(double responseTime, bool success);
    void asserted(long id, std::wstring_view text);
    void warning(long id);
    void timeout(long id);
    void review();
    void setMaxResponseTime(double time);
    void clear();
    // Adds the other's counts; the average is weighted by both play counts. The other summary is
    // copied under its own lock first, so it may be updated meanwhile (or be this one).
    void add(const Summary& other);

    // The counter or time (truncated) of that attribute name; 0 for any other name.
    [[nodiscard]] long getAttribute(std::wstring_view name) const;
    // Sets the counter or time of that attribute name; any other name is ignored.
    void setAttribute(std::wstring_view name, int value);

    [[nodiscard]] int getPlayed() const;
    [[nodiscard]] int getSucceeded() const;
    [[nodiscard]] int getFailed() const;
    [[nodiscard]] int getAssertions() const;
    [[nodiscard]] int getWarnings() const;
    [[nodiscard]] int getTimeouts() const;
    [[nodiscard]] int getReviews() const;
    [[nodiscard]] double getAverageResponseTime() const;
    [[nodiscard]] double getMaxResponseTime() const;

    // Starts a new counting period: a new, cleared interval summary receives every later update.
    // Holders of the previous one keep it.
    void interval();
    [[nodiscard]] std::shared_ptr<Summary> getIntervalSummary() const;

    // "<summary><played>3</played>...<reviews>0</reviews></summary>", times truncated.
    [[nodiscard]] std::wstring toXml() const;

    // "played", "succeeded", "failed", "warnings", "assertions", "maxResponseTime",
    // "averageResponseTime", then "timeouts" (schema 2 on) and "reviews" (schema 3 on). A schema
    // of 1000 or more (none known) reads the first seven only.
    void Serialize(CXArchive& archive) override;

    static log4cpp::Category& log;

private:
    friend class Summarizable;
    struct Counts {
        int played = 0;
        int succeeded = 0;
        int failed = 0;
        int assertions = 0;
        int warnings = 0;
        int timeouts = 0;
        int reviews = 0;
        double averageResponseTime = 0;
        double maxResponseTime = 0;
    };
    [[nodiscard]] Counts snapshot() const;
    // What add does to the counts.
    static void addCounts(Counts& c, const Counts& o);
    // Runs the change on the counts under the lock, then on the interval summary (same order).
    template <typename Change> void update(const Change& change);
    // The counter of that attribute name, or null.
    [[nodiscard]] static int Counts::*counterOf(std::wstring_view name);

    Counts m_counts;
    std::shared_ptr<Summary> m_intervalSummary;
    // Held for a copy or a change of the counts only: no mutex's worth of work.
    mutable SpinLock m_lock;
};

// Mixin that gives an item its summary, recomputed from the item's summarizable children.
class Summarizable {
public:
    explicit Summarizable(ScriptItem* item);
    Summarizable(const Summarizable&) = delete;
    Summarizable& operator=(const Summarizable&) = delete;
    virtual ~Summarizable();

    [[nodiscard]] ScriptItem* getScriptItem() const { return m_item; }
    [[nodiscard]] long getAttribute(std::wstring_view name) const { return getSummary().getAttribute(name); }
    // Recomputes the summary as the sum of the direct children's summaries (the id is unused).
    virtual void notifyModified(long id);
    // Asks for the recount notifyModified makes (this class's own, not an override's), made once at
    // the summary's next use on the tree's thread: each change below a container announces itself
    // to every ancestor, and a recount per announcement made play grow with the square of the
    // number of children. Callers on another thread read the counts of the last recount.
    void markModified() { m_recountDue.store(true, std::memory_order_release); }
    // Whether the payload loader reads a stored summary of this schema; true unless overridden.
    [[nodiscard]] virtual bool isSummaryLoadable(int schema) const;
    // The summary, recounted first when a recount is due.
    [[nodiscard]] virtual const Summary& getSummary() const
    {
        recountIfDue();
        return m_summary;
    }
    [[nodiscard]] virtual Summary& getSummary()
    {
        recountIfDue();
        return m_summary;
    }

private:
    void recountIfDue() const
    {
        if (m_recountDue.load(std::memory_order_acquire))
            recountDue();
    }
    void recountDue() const;
    // The sum of the summarizable children, set in one change of the summary.
    void recountChildren();

    Summary m_summary;
    ScriptItem* m_item;
    // Set by markModified, cleared by the recount that answers it (or any notifyModified).
    mutable std::atomic<bool> m_recountDue { false };
};

} // namespace ostrel
