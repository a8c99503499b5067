/*
 * Presents a VariableSetter as a tree node, composing the node's label from the setter's fields,
 * choosing its image and turning one menu command into a deletion.
 */
#include "app/items/variables/VariableSetterHandler.h"

#include "app/items/variables/VariableSetter.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(VariableSetter, VariableSetterHandler)

VariableSetterHandler::VariableSetterHandler(HandlerFactory& factory, VariableSetter& setter)
    : ItemHandler(factory, setter, DESCRIPTION)
    , m_setter(setter)
{
    // The label reads m_setter, so this must follow its binding. Called from a constructor, it
    // runs this class's version even for an object of a derived class.
    updateLabel();
}

// Asked of the setter at each call, so a changed cascading flag needs no updateLabel.
int VariableSetterHandler::getImageIndex() { return m_setter.getIsCascading() ? IMAGE_CASCADING : DESCRIPTION.image; }

bool VariableSetterHandler::onCommand(unsigned command)
{
    if (command != COMMAND_DELETE)
        return ItemHandler::onCommand(command);
    TreeCtrl* ctrl = getFactory().getTreeCtrl();
    if (!ctrl)
        return false;
    // This handler is gone once deleteItem returns: nothing of it may be touched after.
    static_cast<void>(deleteItem(*ctrl, true));
    return true;
}

void VariableSetterHandler::updateLabel()
{
    const std::wstring& name = m_setter.getVariableName();
    switch (m_setter.getType()) {
    // A variable "id" with the value list "7" is labelled "Set $id to 7".
    case VariableSetter::TYPE_FIXED:
        m_label = L"Set $" + name + L" to " + m_setter.getValueList();
        break;
    case VariableSetter::TYPE_REGEX:
        m_label = L"Set $" + name + L" to regex(" + m_setter.getRegex() + L")";
        break;
    case VariableSetter::TYPE_FILE:
        m_label = L"Load $" + name + L" from file " + m_setter.getFileName();
        break;
    default:
        m_label = L"New Variable Setter";
        break;
    }
}

} // namespace ostrel
