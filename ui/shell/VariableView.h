#pragma once
// The "Variables" page: the document's variables with their current values and their position in
// their value lists, one row each in name order. Built-in variables without a value are left out.
// The rows follow the document's view updates while the page is shown, and are built anew when it
// is shown again. GUI thread only.

#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

class QDialog;
class QMenu;

namespace ostrel {

class DocumentVariables;
class PlayDocument;
class Persistent;
class Variable;

class VariableView : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int NAME_COLUMN = 0;
    static constexpr int VALUE_COLUMN = 1;
    static constexpr int SEQ_COLUMN = 2;

    // The document and its variables part must outlive the view.
    VariableView(PlayDocument& document, DocumentVariables& variables, QWidget* parent = nullptr);
    ~VariableView() override;

    // A view update of the document: the rows are refreshed in place, or built anew when the set
    // of variables changed. Ignored while the page is hidden and for load-test updates.
    void onUpdate(long hint, Persistent* object);
    // Every row made again from the document's variables.
    void rebuild();

    // What the value cell shows: masked for an obfuscated variable, else the first line of the
    // value (" ..." marking that more lines follow).
    [[nodiscard]] static std::wstring valueText(const Variable& variable);
    // The "Seq" cell: "current/count" within the value list, "  -" before the first value is
    // taken, empty without a list.
    [[nodiscard]] static std::wstring seqText(const Variable& variable);

    static log4cpp::Category& log;

    // --- the popup menu and editing (VariableViewCommands.cpp) ---
    // Commands of the popup menu.
    static constexpr unsigned COMMAND_ADD = 32833;
    static constexpr unsigned COMMAND_RELINK = 0;
    static constexpr unsigned COMMAND_AUTO_INCREMENT_ON = 32800;
    static constexpr unsigned COMMAND_AUTO_INCREMENT_OFF = 32801;
    static constexpr unsigned COMMAND_INCREMENT_NOW = 32819;
    static constexpr unsigned COMMAND_DELETE = 32806;
    static constexpr unsigned COMMAND_PROPERTIES = 32843;
    static constexpr std::wstring_view NEW_VARIABLE_NAME = L"New Variable";
    static constexpr std::wstring_view AUTO_INCREMENT_DEPRECATED
        = L"The auto increment function is now deprecated.  Please use this function only for purposes of "
          L"backwards compatibility.";

    // The popup menu for the row under the click (null below the rows: then only "Add
    // Variable..." is enabled). Each action's data is its command.
    [[nodiscard]] std::unique_ptr<QMenu> createPopupMenu(QTreeWidgetItem* row);
    // Carries out a popup command on the row's variable (none for null).
    void runCommand(unsigned command, QTreeWidgetItem* row);
    // A new variable in the properties dialog, filed on OK.
    void addVariable();
    // The variable in its properties dialog, then filed again under its (perhaps new) name.
    void editVariable(const std::wstring& name);
    // Copy (the window's Edit > Copy and its keys while the view has the focus): the selected
    // row's variable's value goes to the clipboard as text.
    void copyValue();
    // Runs the variable dialog; tests replace the modal exec with a script.
    void setDialogRunner(std::function<int(QDialog&)> runner) { m_dialogRunner = std::move(runner); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] bool updateInPlace();
    void fillRow(QTreeWidgetItem& row, const Variable& variable);

    PlayDocument& m_document;
    DocumentVariables& m_variables;
    std::function<int(QDialog&)> m_dialogRunner;
};

} // namespace ostrel
