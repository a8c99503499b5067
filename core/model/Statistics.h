#pragma once
// Measurements during play and load tests, keyed by the object they are about (a request's URL
// with its item id) and the name of the measure. Any thread may report and read. Locks: the map
// lock is a reader/writer lock held shared to find a statistic or read the names (reporters and
// readers never wait for each other) and exclusively only to add one; it is never held while a
// statistic's lock is wanted by report; clear takes each statistic's lock inside the map lock
// (report never holds them the other way round).

#include "core/model/Statistic.h"

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

class Statistics {
public:
    // Window size of each statistic made here.
    static constexpr std::uint32_t WINDOW = 100;
    // The measures load-test sessions report per name.
    static constexpr std::wstring_view RESPONSE_TIME = L"Response Time";
    static constexpr std::wstring_view ERRORS = L"Errors";

    // What the statistics table and the thread control dialog show for one name: every response
    // time and every error reported since the last clear, and the mean of the response times the
    // window holds (the last WINDOW). Counted from the window alone, a run's responses and errors
    // stopped at WINDOW however many the server had answered.
    struct Figures {
        long long responses = 0;
        long long errors = 0;
        double averageTime = 0;
    };

    Statistics() = default;
    Statistics(const Statistics&) = delete;
    Statistics& operator=(const Statistics&) = delete;
    virtual ~Statistics() = default;

    // The statistic of (object, measure), made on first use. It lives as long as this object.
    [[nodiscard]] Statistic<double>& getStatistic(std::wstring_view objectName, std::wstring_view measureName);
    // Adds a value under "<objectName> (<id>)", or under objectName alone when coalescing by name.
    void report(std::wstring_view objectName, long id, std::wstring_view measureName, const double& value);
    // The statistic report adds to for those arguments (as the coalescing stands now): a reporter
    // of many values under one name finds it once and adds to it directly.
    [[nodiscard]] Statistic<double>& getReportedStatistic(
        std::wstring_view objectName, long id, std::wstring_view measureName);
    // The figures of one object name; a measure without samples reads 0.
    [[nodiscard]] Figures getFigures(std::wstring_view objectName);
    // The object names, sorted.
    [[nodiscard]] std::vector<std::wstring> getObjectNames() const;
    // The figures of every object name, sorted by name: one shared hold of the map lock, then
    // each statistic's published count and mean (Statistic::getSummary, no lock), so that a
    // reader of many names never waits for a reporting thread. A measure without samples reads 0.
    [[nodiscard]] std::vector<std::pair<std::wstring, Figures>> getAllFigures() const;
    // Empties every statistic; names and statistics stay.
    void clear();
    void setCoalesceByName(bool coalesce) { m_coalesceByName = coalesce; }

private:
    using Measures = std::map<std::wstring, std::shared_ptr<Statistic<double>>, std::less<>>;

    std::map<std::wstring, std::shared_ptr<Measures>, std::less<>> m_objects;
    std::atomic<bool> m_coalesceByName { false };
    mutable std::shared_mutex m_lock;
};

} // namespace ostrel
