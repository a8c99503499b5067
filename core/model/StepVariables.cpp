// The side of Step that walks a variable and its data source.
// FIXME: Variable and the data sources are on their way; until then a step over values has none.

#include "core/model/Step.h"

namespace ostrel {

VariableDataSource* Step::dataSource() const
{
    return nullptr;
}

void Step::resetDataSource() {}

bool Step::dataSourceOverflowed() const
{
    return true;
}

void Step::exhaustDataSource() {}

bool Step::hasValues() const
{
    return false;
}

std::optional<std::wstring> Step::repeatVariableValue() const
{
    return std::nullopt;
}

void Step::advanceRepeatVariable() {}

} // namespace ostrel
