#pragma once
// The "Variables" page: the document's variables with their current values and their position in
// their value lists, one row each in name order. Built-in variables without a value are left out.
// The rows follow the document's view updates while the page is shown, and are built anew when it
// is shown again. GUI thread only.

#include <QTreeWidget>

#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class COstrelDoc;
class Persistent;
class Variable;

class VariableView : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int NAME_COLUMN = 0;
    static constexpr int VALUE_COLUMN = 1;
    static constexpr int SEQ_COLUMN = 2;

    // The document must outlive the view.
    explicit VariableView(COstrelDoc& document, QWidget* parent = nullptr);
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

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] bool updateInPlace();
    void fillRow(QTreeWidgetItem& row, const Variable& variable);

    COstrelDoc& m_document;
};

} // namespace ostrel
