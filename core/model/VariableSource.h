#pragma once
// What "${name}" expansion reads of a document: its variables by name, the data source bound to
// a name, the record of values the item playing now keeps, and the log that hears about references
// that do not resolve. The program's document variables and the tests' document each offer one;
// expandVariables (VariableExpansion.h) is the one expansion over it.

#include <map>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Variable;
class VariableDataSource;

class VariableSource {
public:
    // Name -> value of every variable an item used while it played (its execution record's).
    using UsedValues = std::map<std::wstring, std::wstring>;

    // The variable of that exact name, or null. Valid until the variables change.
    [[nodiscard]] virtual const Variable* findVariable(const std::wstring& name) const = 0;
    // The data source that holds the variable's values (an index reference reads it), or null.
    [[nodiscard]] virtual VariableDataSource* dataSourceFor(std::wstring_view name) = 0;
    // The record of the item playing now, or null when nothing plays.
    [[nodiscard]] virtual UsedValues* playingItemValues() = 0;
    [[nodiscard]] virtual log4cpp::Category& expansionLog() const = 0;

    virtual ~VariableSource() = default;

protected:
    VariableSource() = default;
    VariableSource(const VariableSource&) = default;
    VariableSource& operator=(const VariableSource&) = default;
};

} // namespace ostrel
