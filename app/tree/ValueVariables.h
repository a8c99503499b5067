#pragma once
// What the nodes holding one name and value (request parameters, form values) do to make a
// variable of that value: ask for it in the variable's properties dialog, file it in the document,
// and let the script refer to it wherever the value occurs.

#include <memory>
#include <string>

namespace ostrel {

class HandlerHost;
class ScriptDocument;
class Variable;

namespace valuevariables {

// View hint after a linked variable was added: the script's labels changed.
inline constexpr long HINT_LINKED = 9;

// A new variable of the document named and valued after the item, with that auto-link flag,
// shown in its properties dialog; null when there are no windows or the dialog was cancelled.
[[nodiscard]] std::shared_ptr<Variable> askForVariable(
    HandlerHost& host, ScriptDocument& document, const std::wstring& name, const std::wstring& value, bool autoLink);

// Files the variable in the document, then makes every item of the script holding `itemValue`
// refer to it; the variable keeps the value entered in the dialog. An empty value links nothing.
void addLinkedVariable(HandlerHost& host, ScriptDocument& document, const std::shared_ptr<Variable>& variable,
    const std::wstring& itemValue);

// "${name}".
[[nodiscard]] std::wstring referenceTo(const Variable& variable);

} // namespace valuevariables
} // namespace ostrel
