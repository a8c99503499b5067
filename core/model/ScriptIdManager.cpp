/*
 * Issues ids from an atomic counter; copies load and store each value, as atomics cannot be
 * copied.
 */
#include "core/model/ScriptIdManager.h"

namespace ostrel {

ScriptIdManager::ScriptIdManager(const ScriptIdManager& other)
    : m_nextId(other.m_nextId.load())
    , m_disabled(other.m_disabled.load())
{
}

ScriptIdManager& ScriptIdManager::operator=(const ScriptIdManager& other)
{
    m_nextId.store(other.m_nextId.load());
    m_disabled.store(other.m_disabled.load());
    return *this;
}

ScriptIdManager::~ScriptIdManager() = default;

long ScriptIdManager::getNextId()
{
    if (m_disabled.load())
        return 0;
    // Returns the value before the increment: with 5 stored, gives 5 and leaves 6.
    return m_nextId.fetch_add(1);
}

} // namespace ostrel
