#pragma once
// "${name}" expansion: every reference in a text replaced by its variable's value, for the
// program's document and the tests' alike.

#include "core/model/VariableSource.h"

#include <string>
#include <string_view>

namespace ostrel {

// Bounds the substitutions of one expansion: references that cycle through variables
// (a -> b -> a) would otherwise never end.
inline constexpr int MAX_VARIABLE_SUBSTITUTIONS = 1000;

// The text with every reference replaced. A value may hold references of its own, which are
// replaced in turn; "${name[i]}" takes the i-th value of the variable's data source (i may be a
// reference itself), a value that refers to its own variable stands as "", and an unknown
// variable as "" (logged). Each value used is recorded in `used` when given; the references
// inside an index go to the record of the item playing.
[[nodiscard]] std::wstring expandVariables(
    VariableSource& variables, std::wstring_view text, VariableSource::UsedValues* used);

// Reads a number as "%d" does: leading blanks and a sign allowed, anything after the digits
// ignored. False when no number starts the text.
[[nodiscard]] bool parseDecimal(std::wstring_view text, int& value);

} // namespace ostrel
