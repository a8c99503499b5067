// The side of Step that walks a variable and its data source.

#include "core/engine/Increment.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"
#include "core/model/VariableValueSet.h"

namespace ostrel {

namespace {
constexpr wchar_t MISSING_VARIABLE[]
    = L"Specified repeat variable for Step %d does not exist.  Variable not being incremented";
} // namespace

VariableDataSource* Step::dataSource() const
{
    ScriptDocument* document = getDocument();
    return document ? document->getDataSourceForVariable(m_repeatVariable) : nullptr;
}

void Step::resetDataSource()
{
    if (VariableDataSource* source = dataSource())
        source->reset(m_repeatVariable);
}

bool Step::dataSourceOverflowed() const
{
    VariableDataSource* source = dataSource();
    // No source counts as overflowed, so a step whose variable has lost its source ends after the
    // current pass instead of repeating.
    return !source || source->isOverflowed(m_repeatVariable);
}

bool Step::passedEveryValue() const
{
    VariableDataSource* source = dataSource();
    const VariableValueSet* values = source ? source->getValueSet(m_repeatVariable) : nullptr;
    // With 3 values this turns true at count 3, after the third pass. The list is asked afresh
    // each time, so a list that changes its length during play moves the limit too.
    return values && m_currentRepetitionCount >= values->getCount();
}

void Step::exhaustDataSource()
{
    VariableDataSource* source = dataSource();
    if (!source)
        return;
    // A source that never reports itself exhausted would hold play here for ever: a value list
    // is exhausted after one pass over its values, so more calls than that mean it never will be.
    const VariableValueSet* values = source->getValueSet(m_repeatVariable);
    // One call more than there are values: 3 values allow at most 4 increments, and a source
    // without a list gets one.
    std::size_t limit = values ? values->getCount() + 1 : 1;
    while (!source->isExhausted(m_repeatVariable) && limit-- > 0)
        static_cast<void>(source->increment(m_repeatVariable));
}

bool Step::hasValues() const
{
    VariableDataSource* source = dataSource();
    const VariableValueSet* values = source ? source->getValueSet(m_repeatVariable) : nullptr;
    // A source that keeps no list counts as having no values, so noIterations() makes execute()
    // skip the step.
    return values && values->getCount() > 0;
}

std::optional<std::wstring> Step::repeatVariableValue() const
{
    ScriptDocument* document = getDocument();
    const std::shared_ptr<Variable> variable = document ? document->getVariable(m_repeatVariable) : nullptr;
    // An empty optional means that the variable does not exist; a variable holding an empty string
    // still gives a value, which newIteration() records.
    if (!variable)
        return std::nullopt;
    return variable->getValue();
}

void Step::advanceRepeatVariable()
{
    ScriptDocument* document = getDocument();
    const std::shared_ptr<Variable> variable = document ? document->getVariable(m_repeatVariable) : nullptr;
    if (!variable) {
        // The pass goes on after this warning, with nothing advanced.
        warning(MISSING_VARIABLE, getId());
        return;
    }
    // An id of 0 marks a variable not loaded from a source, so it is moved alone even when
    // m_incrementAll is set. Otherwise the whole source advances, which keeps variables fed by the
    // same source in step with each other.
    if (m_incrementAll && variable->getLoadedFromId() != 0)
        Increment::incrementDataSource(variable->getLoadedFromId(), document, Increment::STRATEGY_NEXT_LIST_VALUE);
    else
        static_cast<void>(
            Increment::incrementVariable(m_repeatVariable, document, Increment::STRATEGY_NEXT_LIST_VALUE, 0));
}

} // namespace ostrel
