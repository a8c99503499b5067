/*
 * Supplies the defaults of a data source that holds no values: increment gives empty text,
 * getValueSet gives null and both resets do nothing.
 */
#include "core/model/VariableDataSource.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(VariableDataSource, "VariableDataSource", 1, &ScriptItem::s_runtimeClass)

std::wstring VariableDataSource::increment(std::wstring_view /*name*/) { return {}; }

// With nothing to hand out, the source counts as used up from the start.
bool VariableDataSource::isExhausted(std::wstring_view /*name*/) { return true; }

bool VariableDataSource::isOverflowed(std::wstring_view /*name*/) { return true; }

void VariableDataSource::reset(std::wstring_view /*name*/) { }

void VariableDataSource::reset() { }

VariableValueSet* VariableDataSource::getValueSet(std::wstring_view /*name*/) { return nullptr; }

} // namespace ostrel
