#include "core/model/Statistics.h"

#include "base/Text.h"

namespace ostrel {

Statistics::Figures Statistics::getFigures(std::wstring_view objectName)
{
    // getStatistic makes an empty statistic for a name without one.
    const Statistic<double>& times = getStatistic(objectName, RESPONSE_TIME);
    const Statistic<double>& errors = getStatistic(objectName, ERRORS);
    return { static_cast<long long>(times.getTotal()), static_cast<long long>(errors.getTotal()), times.getAverage() };
}

Statistic<double>& Statistics::getStatistic(std::wstring_view objectName, std::wstring_view measureName)
{
    {
        // The usual case: both made already, found without keeping anyone else out.
        std::shared_lock lock(m_lock);
        if (const auto object = m_objects.find(objectName); object != m_objects.end())
            if (const auto measure = object->second->find(measureName); measure != object->second->end())
                return *measure->second;
    }
    std::unique_lock lock(m_lock);
    auto object = m_objects.find(objectName);
    if (object == m_objects.end())
        object = m_objects.emplace(std::wstring(objectName), std::make_shared<Measures>()).first;
    Measures& measures = *object->second;
    auto measure = measures.find(measureName);
    if (measure == measures.end())
        measure = measures.emplace(std::wstring(measureName), std::make_shared<Statistic<double>>(WINDOW)).first;
    return *measure->second;
}

void Statistics::report(std::wstring_view objectName, long id, std::wstring_view measureName, const double& value)
{
    // getStatistic releases the map lock before add takes the statistic's.
    getReportedStatistic(objectName, id, measureName).add(value);
}

Statistic<double>& Statistics::getReportedStatistic(
    std::wstring_view objectName, long id, std::wstring_view measureName)
{
    if (m_coalesceByName)
        return getStatistic(objectName, measureName);
    // "name (id)", put together in one string of its size: an object name is a URL, which can be
    // megabytes long, and formatting copied it several times over at every report.
    const std::wstring suffix = L" (" + std::to_wstring(id) + L")";
    std::wstring key;
    key.reserve(objectName.size() + suffix.size());
    key.append(objectName).append(suffix);
    return getStatistic(key, measureName);
}

std::vector<std::wstring> Statistics::getObjectNames() const
{
    std::shared_lock lock(m_lock);
    std::vector<std::wstring> names;
    names.reserve(m_objects.size());
    for (const auto& object : m_objects)
        names.push_back(object.first);
    return names;
}

std::vector<std::pair<std::wstring, Statistics::Figures>> Statistics::getAllFigures() const
{
    // Names and statistics are never removed, and a map's insertion leaves its keys in place:
    // under the lock only where they are is taken, the names are copied after.
    struct Held {
        const std::wstring* name;
        const Statistic<double>* times;
        const Statistic<double>* errors;
    };
    std::vector<Held> held;
    {
        std::shared_lock lock(m_lock);
        held.reserve(m_objects.size());
        for (const auto& [name, measures] : m_objects) {
            const auto times = measures->find(RESPONSE_TIME);
            const auto errors = measures->find(ERRORS);
            held.push_back({ &name, times == measures->end() ? nullptr : times->second.get(),
                errors == measures->end() ? nullptr : errors->second.get() });
        }
    }
    std::vector<std::pair<std::wstring, Figures>> figures;
    figures.reserve(held.size());
    for (const Held& one : held) {
        Figures read;
        if (one.times) {
            const Statistic<double>::Summary times = one.times->getSummary();
            read.responses = static_cast<long long>(times.total);
            read.averageTime = times.average;
        }
        if (one.errors)
            read.errors = static_cast<long long>(one.errors->getSummary().total);
        figures.emplace_back(*one.name, read);
    }
    return figures;
}

void Statistics::clear()
{
    std::shared_lock lock(m_lock);
    for (const auto& object : m_objects)
        for (const auto& measure : *object.second)
            measure.second->clear();
}

} // namespace ostrel
