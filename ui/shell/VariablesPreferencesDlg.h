#pragma once
// The "Variables" preference page: the user's built-in variables in a list (name, value or
// "********" when masked, auto-variable expression), newest row first, with "Add ...", "Remove"
// and a double click to edit. A rename moves the variable's entry at once; everything else waits
// for Apply, which makes the built-in variables what the list shows, gives the open document a
// copy of each variable new to the list, and writes the variables file. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;

namespace ostrel {

class BuiltInVariables;
class ScriptDocument;
class Variable;

class VariablesPreferencesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int DIALOG_ID = 255;
    // Edits a variable's properties: true when the user confirmed.
    using Editor = std::function<bool(Variable& variable, QWidget* parent)>;
    // The document that gets the new variables at once; null when none is open.
    using ActiveDocument = std::function<ScriptDocument*()>;

    // `variables` must outlive the page.
    VariablesPreferencesDlg(
        BuiltInVariables& variables, Editor editor, ActiveDocument activeDocument, QWidget* parent = nullptr);
    ~VariablesPreferencesDlg() override;

    [[nodiscard]] QTreeWidget& list() const { return *m_list; }
    // The variable a row shows, in list order.
    [[nodiscard]] const std::vector<std::shared_ptr<Variable>>& rows() const { return m_rows; }

    // The commands of the page's buttons and of a double click on a row.
    void addVariable();
    void removeSelected();
    void editRow(int row);

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    void insertRow(std::shared_ptr<Variable> variable);

    BuiltInVariables& m_variables;
    Editor m_editor;
    ActiveDocument m_activeDocument;
    QTreeWidget* m_list;
    std::vector<std::shared_ptr<Variable>> m_rows;
};

} // namespace ostrel
