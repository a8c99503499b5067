// The Variables page's popup menu and the editing of variables in their properties dialog.
#include "ui/shell/VariableView.h"

#include "app/shell/DocumentVariables.h"
#include "core/engine/Increment.h"
#include "core/engine/PlayDocument.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/Variable.h"
#include "ui/items/VariablePropertiesDlg.h"
#include "ui/toolkit/ExceptionGuard.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

namespace ostrel {

namespace {

struct Entry {
    // This number is also the action's data and the id runGuarded gets, so an entry needs nothing
    // else to be dispatched.
    unsigned command;
    const wchar_t* text;
};

// The popup menu, in order; every entry but the first acts on the row's variable.
constexpr Entry MENU[] {
    { VariableView::COMMAND_ADD, L"Add Variable..." },
    { VariableView::COMMAND_RELINK, L"Relink" },
    { VariableView::COMMAND_AUTO_INCREMENT_ON, L"Auto Increment On" },
    { VariableView::COMMAND_AUTO_INCREMENT_OFF, L"Auto Increment Off" },
    { VariableView::COMMAND_INCREMENT_NOW, L"Increment Now" },
    { VariableView::COMMAND_DELETE, L"&Delete" },
    { VariableView::COMMAND_PROPERTIES, L"Properties" },
};

} // namespace

// The caller owns the menu although the view is its parent: a QObject destroyed first takes itself
// off its parent's child list, so it isn't deleted twice.
std::unique_ptr<QMenu> VariableView::createPopupMenu(QTreeWidgetItem* row)
{
    auto menu = std::make_unique<QMenu>(this);
    for (const Entry& entry : MENU) {
        QAction* action = menu->addAction(QString::fromWCharArray(entry.text));
        action->setData(entry.command);
        action->setEnabled(entry.command == COMMAND_ADD || row);
        // The row is found again by its variable's name: the rows may have been rebuilt meanwhile.
        const std::wstring name = row ? row->text(NAME_COLUMN).toStdWString() : std::wstring();
        // The lambda holds copies of the command and the name, because it runs after the loop's
        // variables are gone. With the view as context object, the connection ends when the view
        // does.
        connect(action, &QAction::triggered, this, [this, command = entry.command, name] {
            static_cast<void>(runGuarded(log, static_cast<int>(command), [&] {
                // Stays null when the name is empty or its row has gone since the menu was built;
                // runCommand then carries out nothing but COMMAND_ADD.
                QTreeWidgetItem* current = nullptr;
                for (int i = 0; i < topLevelItemCount() && !name.empty(); ++i)
                    if (topLevelItem(i)->text(NAME_COLUMN).toStdWString() == name)
                        current = topLevelItem(i);
                runCommand(command, current);
            }));
        });
    }
    return menu;
}

void VariableView::runCommand(unsigned command, QTreeWidgetItem* row)
{
    // Handled ahead of the null check because adding is the one command that needs no row.
    if (command == COMMAND_ADD) {
        addVariable();
        return;
    }
    if (!row)
        return;
    // Copied out of the row first: COMMAND_DELETE destroys the row before the name is used, and
    // other commands may lead to the rows being rebuilt.
    const std::wstring name = row->text(NAME_COLUMN).toStdWString();
    switch (command) {
    case COMMAND_RELINK:
        m_variables.linkVariableToScript(name);
        break;
    case COMMAND_AUTO_INCREMENT_ON:
        // The message only informs: its answer isn't looked at, and auto increment is enabled
        // afterwards in any case.
        MiscUtils::showMessage(
            std::wstring(AUTO_INCREMENT_DEPRECATED), MessageStyle::OK | MessageStyle::ICON_INFORMATION);
        m_variables.enableAutoIncrement(name);
        break;
    case COMMAND_AUTO_INCREMENT_OFF:
        m_variables.disableAutoIncrement(name);
        break;
    case COMMAND_INCREMENT_NOW:
        static_cast<void>(Increment::incrementVariable(name, &m_document, 0, 0));
        // Refreshes this view directly, whatever the increment returned.
        onUpdate(0, nullptr);
        break;
    case COMMAND_DELETE:
        // takeTopLevelItem hands the item over to the caller, hence the delete. From here on `row`
        // dangles.
        delete takeTopLevelItem(indexOfTopLevelItem(row));
        m_variables.discard(name);
        break;
    case COMMAND_PROPERTIES:
        editVariable(name);
        break;
    default:
        break;
    }
}

void VariableView::addVariable()
{
    // Until OK this local pointer is the one that keeps the variable, so a cancelled dialog leaves
    // the document as it was.
    auto variable = std::make_shared<Variable>(&m_document, std::wstring(NEW_VARIABLE_NAME), std::wstring());
    variable->setAutoLink(true);
    VariablePropertiesDlg dialog(*variable, this);
    if (m_dialogRunner(dialog) != QDialog::Accepted)
        return;
    m_document.addVariable(variable);
    m_document.updateViews(0, nullptr);
}

void VariableView::editVariable(const std::wstring& name)
{
    // The shared pointer keeps the variable alive while the dialog edits it in place, even if the
    // document drops it meanwhile.
    const std::shared_ptr<Variable> variable = m_document.getVariable(name);
    if (!variable)
        return;
    VariablePropertiesDlg dialog(*variable, this);
    static_cast<void>(m_dialogRunner(dialog));
    // Filed again whatever the answer: a renamed variable goes under its new name.
    m_document.addVariable(variable);
    m_document.updateViews(0, nullptr);
}

void VariableView::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* row = itemAt(event->pos());
    if (row)
        setCurrentItem(row);
    // exec returns only after the menu has closed, and a chosen action's handler runs within it,
    // so the menu may end with this function.
    const std::unique_ptr<QMenu> menu = createPopupMenu(row);
    menu->exec(event->globalPos());
}

void VariableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (QTreeWidgetItem* row = itemAt(event->position().toPoint())) {
        // A copy, since the view update that ends editVariable may delete the row.
        const std::wstring name = row->text(NAME_COLUMN).toStdWString();
        static_cast<void>(runGuarded(log, static_cast<int>(COMMAND_PROPERTIES), [&] { editVariable(name); }));
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

} // namespace ostrel
