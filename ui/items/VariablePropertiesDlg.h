#pragma once
// "Variable Properties": edits one variable of a document: its name, its current value, the list
// of values its data source hands out with the position of the current one, and its flags
// (obfuscated values, automatic linking of new items, automatic update from an expression, saving
// with the script). OK writes the list back into the variable's source, or gives the variable a
// new value-list source; filing the variable in the document under its name is the caller's task.
// GUI thread only.

#include <QDialog>

#include <string>
#include <string_view>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ostrel {

class ScriptDocument;
class Variable;
class VariableDataSource;

class VariablePropertiesDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr std::wstring_view CAPTION = L"Variable Properties";
    static constexpr std::wstring_view NAME_LABEL = L"Enter a name for the variable:";
    static constexpr std::wstring_view VALUE_LABEL = L"Current Value:";
    static constexpr std::wstring_view LIST_LABEL = L"Value List:";
    static constexpr std::wstring_view VALUES_COLUMN = L"Values";
    static constexpr std::wstring_view ADD = L"&Add";
    static constexpr std::wstring_view REMOVE = L"&Remove";
    static constexpr std::wstring_view UP = L"&Up";
    static constexpr std::wstring_view DOWN = L"&Down";
    static constexpr std::wstring_view CURRENT = L"&Current";
    static constexpr std::wstring_view OBFUSCATE = L"Obfuscate the values of this variable";
    static constexpr std::wstring_view AUTO_LINK = L"Automatically link new items to this variable";
    static constexpr std::wstring_view AUTO_UPDATE = L"Auto-Update with Expression:";
    static constexpr std::wstring_view EXPRESSION_BUTTON = L"...";
    static constexpr std::wstring_view SAVE = L"Save this Variable with the Script";
    static constexpr std::wstring_view REPLACE_QUESTION
        = L"A variable already exists with the name you have chosen.   Proceeding will replace the existing "
          L"variable.  Do you want to continue?";

    // The variable's document supplies its sources and other variables; the variable must
    // outlive the dialog.
    explicit VariablePropertiesDlg(Variable& variable, QWidget* parent = nullptr);
    ~VariablePropertiesDlg() override;

    // OK: asks before replacing another variable of the new name, then writes the variable.
    void accept() override;

    // The row marked current, -1 for none.
    [[nodiscard]] int getCurrentRow() const { return m_currentRow; }
    [[nodiscard]] QLineEdit* nameEdit() const { return m_name; }
    [[nodiscard]] QLineEdit* valueEdit() const { return m_value; }
    [[nodiscard]] QLineEdit* expressionEdit() const { return m_expression; }
    [[nodiscard]] QTreeWidget* valueList() const { return m_values; }
    [[nodiscard]] QCheckBox* obfuscateBox() const { return m_obfuscate; }
    [[nodiscard]] QCheckBox* autoLinkBox() const { return m_autoLink; }
    [[nodiscard]] QCheckBox* autoUpdateBox() const { return m_autoUpdate; }
    [[nodiscard]] QCheckBox* saveBox() const { return m_save; }
    [[nodiscard]] QPushButton* addButton() const { return m_add; }
    [[nodiscard]] QPushButton* removeButton() const { return m_remove; }
    [[nodiscard]] QPushButton* upButton() const { return m_up; }
    [[nodiscard]] QPushButton* downButton() const { return m_down; }
    [[nodiscard]] QPushButton* currentButton() const { return m_current; }
    [[nodiscard]] QPushButton* expressionButton() const { return m_expressionButton; }

    // The row of (sequence number - 1) modulo the number of values: the value handed out last;
    // -1 before the first was handed out.
    [[nodiscard]] static int currentRowOf(int sequenceNumber, int count);

private:
    void build();
    void load();
    void enableControls();
    void addValue();
    void removeValue();
    void moveValue(int offset);
    void makeCurrent();
    void editExpression();
    void markRows();
    // The source whose values the list shows: the variable's own, or the document's database
    // source when it is the document's variable of that name.
    [[nodiscard]] VariableDataSource* findSource(const std::wstring& name) const;
    void storeValues();

    Variable& m_variable;
    ScriptDocument* m_document;
    int m_currentRow = -1;
    bool m_readOnlySource = false;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_value = nullptr;
    QTreeWidget* m_values = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_current = nullptr;
    QCheckBox* m_obfuscate = nullptr;
    QCheckBox* m_autoLink = nullptr;
    QCheckBox* m_autoUpdate = nullptr;
    QLineEdit* m_expression = nullptr;
    QPushButton* m_expressionButton = nullptr;
    QCheckBox* m_save = nullptr;
};

} // namespace ostrel
