/*
 * Hands out values from one VariableValueSet and ignores the variable name in each call. Both
 * constructors go through init, which makes the set, and loading swaps in the stored one.
 * m_valueSet is therefore non-null after construction and after a load, and the other methods use
 * it without a check.
 */
#include "core/model/ValueListDataSource.h"

#include "core/archive/CXArchive.h"
#include "base/Logging.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ValueListDataSource, "ValueListDataSource", 1, &VariableDataSource::s_runtimeClass)

log4cpp::Category& ValueListDataSource::log = logCategory("ValueListDataSource");

namespace {
constexpr std::wstring_view VALUE_LIST_TYPE_NAME = L"ValueListDataSource";
constexpr std::wstring_view CREATED = L"Created ValueListDataSource with id %d";

// Used for a new source and for a stored null alike, so both start with saveValues on.
std::unique_ptr<VariableValueSet> newValueSet()
{
    auto set = std::make_unique<VariableValueSet>();
    set->setSaveValues(true);
    return set;
}
} // namespace

ValueListDataSource::ValueListDataSource() { init(); }

ValueListDataSource::ValueListDataSource(ScriptDocument* document)
    : VariableDataSource(document)
{
    init();
}

void ValueListDataSource::init()
{
    m_valueSet = newValueSet();
    static std::once_flag s_declared;
    // init runs for each object, but the type and its property are registered only once per
    // process.
    std::call_once(s_declared, [this] {
        registerItemType(VALUE_LIST_TYPE_NAME);
        registerProperty(VALUE_LIST_TYPE_NAME, L"nextValue", &ValueListDataSource::m_nextValue);
    });
    logDebug(log, CREATED, getId());
}

std::wstring ValueListDataSource::increment(std::wstring_view /*name*/) { return m_valueSet->nextValue(); }

bool ValueListDataSource::isExhausted(std::wstring_view /*name*/) { return m_valueSet->isExhausted(); }

bool ValueListDataSource::isOverflowed(std::wstring_view /*name*/) { return m_valueSet->isOverflowed(); }

void ValueListDataSource::reset(std::wstring_view /*name*/) { reset(); }

void ValueListDataSource::reset()
{
    m_nextValue = 0;
    m_valueSet->reset();
}

VariableValueSet* ValueListDataSource::getValueSet(std::wstring_view /*name*/) { return m_valueSet.get(); }

void ValueListDataSource::serializePayload(CXArchive& archive, unsigned /*version*/)
{
    if (archive.isStoring()) {
        // Loading reads in this same order, nextValue and then the set; change both branches
        // together.
        out(archive, L"nextValue");
        archive.out(m_valueSet);
        return;
    }
    in(archive, L"nextValue");
    std::unique_ptr<VariableValueSet> stored;
    archive.in(stored);
    // A null from the archive becomes an empty set, which keeps the pointer valid for the methods
    // that dereference it.
    m_valueSet = stored ? std::move(stored) : newValueSet();
}

} // namespace ostrel
