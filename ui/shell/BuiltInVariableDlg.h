#pragma once
// Edits one built-in variable for the "Variables" preference page: name, value, auto-variable
// expression and the three flags. The controls are filled from the variable when the dialog is
// made and written back only on OK. GUI thread only.

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace ostrel {

class Variable;

class BuiltInVariableDlg : public QDialog {
    Q_OBJECT
public:
    explicit BuiltInVariableDlg(QWidget* parent = nullptr);

    void load(const Variable& variable);
    void store(Variable& variable) const;

    // Runs the dialog on the variable: true when the user confirmed (the variable then changed).
    static bool edit(Variable& variable, QWidget* parent);

    void accept() override;

private:
    QLineEdit* m_name;
    QLineEdit* m_value;
    QLineEdit* m_expression;
    QCheckBox* m_automatic;
    QCheckBox* m_autoLink;
    QCheckBox* m_masked;
};

} // namespace ostrel
