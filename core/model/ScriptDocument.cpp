/*
 * Keeps the table of interfaces a document offers, keyed by type: registration fills a numbered
 * slot or the overflow list, and a lookup that misses its slot scans both. Variable expansion
 * reads the document's own variable source.
 */
#include "core/model/ScriptDocument.h"

#include "base/GenericException.h"
#include "base/Text.h"
#include "core/model/VariableExpansion.h"

#include <atomic>

namespace ostrel {

ScriptDocument::ScriptDocument() = default;
ScriptDocument::~ScriptDocument() = default;

std::wstring ScriptDocument::expandVariables(std::wstring_view text)
{
    VariableSource& variables = variableSource();
    return ostrel::expandVariables(variables, text, variables.playingItemValues());
}

std::size_t ScriptDocument::newInterfaceSlot()
{
    // Relaxed order is enough: callers need only distinct numbers, and no other data is published
    // through the counter.
    static std::atomic<std::size_t> next { 0 };
    return next.fetch_add(1, std::memory_order_relaxed);
}

void ScriptDocument::registerInterface(const std::type_info& type, std::size_t slot, void* implementation)
{
    // A second registration replaces the first, wherever that one went.
    const auto same = [&type](const Slot& entry) { return entry.type && *entry.type == type; };
    for (Slot& entry : m_slots)
        if (same(entry))
            entry = {};
    std::erase_if(m_otherSlots, same);
    // Numbers 0 to 15 fit the array; the seventeenth interface gets 16 and goes to the list.
    if (slot < m_slots.size()) {
        m_slots[slot] = { &type, implementation };
        return;
    }
    m_otherSlots.push_back({ &type, implementation });
}

void* ScriptDocument::findElsewhere(const std::type_info& type) const
{
    // Unfilled array slots have a null type, so it is tested before the comparison; list entries
    // are pushed with one.
    for (const Slot& entry : m_slots)
        if (entry.type && *entry.type == type)
            return entry.implementation;
    for (const Slot& entry : m_otherSlots)
        if (*entry.type == type)
            return entry.implementation;
    return nullptr;
}

void ScriptDocument::throwMissingInterface(const char* typeName)
{
    throw GenericException(L"The document offers no %s", fromUtf8(typeName));
}

} // namespace ostrel
