#include "app/tree/ValueVariables.h"

#include "app/tree/DocumentCommandHost.h"
#include "app/tree/HandlerHost.h"
#include "app/tree/VariableEditor.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"

namespace ostrel::valuevariables {

std::shared_ptr<Variable> askForVariable(
    HandlerHost& host, ScriptDocument& document, const std::wstring& name, const std::wstring& value, bool autoLink)
{
    VariableEditor* editor = VariableEditor::of(host.getSheetHost());
    if (!editor)
        return nullptr;
    auto variable = std::make_shared<Variable>(&document, name, value);
    variable->setAutoLink(autoLink);
    if (!editor->editVariable(*variable))
        return nullptr;
    return variable;
}

void addLinkedVariable(HandlerHost& host, ScriptDocument& document, const std::shared_ptr<Variable>& variable,
    const std::wstring& itemValue)
{
    document.addVariable(variable);
    // An empty value occurs everywhere: linking on it would make every request without a host
    // refer to the variable.
    if (itemValue.empty())
        return;
    // The script is linked on the item's value, which the dialog may have changed; the entered
    // value comes back however linking ends.
    struct Restore {
        Variable& variable;
        std::wstring value;
        ~Restore() { variable.setValue(std::move(value)); }
    } restore { *variable, variable->getValue() };
    variable->setValue(itemValue);
    if (DocumentCommandHost* commands = DocumentCommandHost::of(host))
        commands->linkVariableToScript(variable->getName());
}

std::wstring referenceTo(const Variable& variable) { return L"${" + variable.getName() + L"}"; }

} // namespace ostrel::valuevariables
