/*
 * Shows the document's variables in a three-column list and lets the user copy, increment or
 * delete one from the keyboard. Rows follow the order of shownVariables(), and each remembers the
 * address of its variable. A document update first tries updateInPlace() and falls back to
 * rebuild() when the rows no longer match. A hidden view ignores updates and is rebuilt when
 * shown.
 */
#include "ui/shell/VariableView.h"

#include "app/shell/DocumentHints.h"
#include "app/shell/DocumentVariables.h"
#include "base/Logging.h"
#include "core/engine/Increment.h"
#include "core/engine/PlayDocument.h"
#include "core/model/Variable.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>

#include <vector>

namespace ostrel {

log4cpp::Category& VariableView::log = logCategory("VariableView");

namespace {

constexpr std::wstring_view MASKED_VALUE = L"********";
constexpr std::wstring_view MORE_LINES = L" ...";
constexpr std::wstring_view NOT_STARTED = L"  -";
constexpr int NAME_WIDTH = 100;
constexpr int VALUE_WIDTH = 160;
constexpr int SEQ_WIDTH = 40;

// The row's variable: kept to tell whether the row still shows the same one, never followed.
constexpr int VARIABLE_ROLE = Qt::UserRole;

// Leaves out null entries and built-in variables whose value is empty. The order is that of the
// document's own collection, and updateInPlace() matches rows to it by position.
std::vector<std::shared_ptr<Variable>> shownVariables(ScriptDocument& document)
{
    std::vector<std::shared_ptr<Variable>> shown;
    for (const auto& [name, variable] : document.getVariables()) {
        if (variable && !(variable->getFromBuiltIn() && variable->getValue().empty()))
            shown.push_back(variable);
    }
    return shown;
}

// If a new variable reused the address of a deleted one, the row would count as unchanged. That
// does no harm, since fillRow() rewrites all its cells anyway.
QVariant identity(const Variable& variable) { return QVariant::fromValue(reinterpret_cast<quintptr>(&variable)); }

} // namespace

VariableView::VariableView(PlayDocument& document, DocumentVariables& variables, QWidget* parent)
    : QTreeWidget(parent)
    , m_document(document)
    , m_variables(variables)
    , m_dialogRunner([](QDialog& dialog) { return dialog.exec(); })
{
    setObjectName(QStringLiteral("VariableView"));
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Sorting would break the match between row number and position in shownVariables().
    setSortingEnabled(false);
    setHeaderLabels({ tr("Variable"), tr("Value"), tr("Seq") });
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
    setColumnWidth(NAME_COLUMN, NAME_WIDTH);
    setColumnWidth(VALUE_COLUMN, VALUE_WIDTH);
    setColumnWidth(SEQ_COLUMN, SEQ_WIDTH);
}

VariableView::~VariableView() = default;

// Gives the text for one line of the list. Masking comes before the line check, so a masked value
// shows neither its length nor that it has several lines. Otherwise the text is cut at the first
// line break: "a", a break and "b" becomes "a ...".
std::wstring VariableView::valueText(const Variable& variable)
{
    if (variable.getObfuscateValues())
        return std::wstring(MASKED_VALUE);
    std::wstring value = variable.getValue();
    const std::size_t lineEnd = value.find_first_of(L"\r\n");
    if (lineEnd == std::wstring::npos)
        return value;
    value.resize(lineEnd);
    return value + std::wstring(MORE_LINES);
}

// Gives the position among the variable's values, such as 2/5 for the second of five. It is empty
// without values, and a dash while the index is still 0 or less.
std::wstring VariableView::seqText(const Variable& variable)
{
    const std::size_t count = variable.getValueCount();
    if (count == 0)
        return {};
    const int current = variable.getCurrentIndex();
    if (current <= 0)
        return std::wstring(NOT_STARTED);
    return std::to_wstring(current) + L"/" + std::to_wstring(count);
}

void VariableView::fillRow(QTreeWidgetItem& row, const Variable& variable)
{
    row.setText(NAME_COLUMN, QString::fromStdWString(variable.getName()));
    row.setText(VALUE_COLUMN, QString::fromStdWString(valueText(variable)));
    row.setText(SEQ_COLUMN, QString::fromStdWString(seqText(variable)));
    row.setData(NAME_COLUMN, VARIABLE_ROLE, identity(variable));
}

// Clearing deletes the old rows, and the selection goes with them. That is why onUpdate() tries
// updateInPlace() first.
void VariableView::rebuild()
{
    clear();
    for (const auto& variable : shownVariables(m_document)) {
        auto* row = new QTreeWidgetItem(this); // the view owns its rows
        fillRow(*row, *variable);
    }
}

// Returns false when the number of variables or one of their identities differs. Rows before the
// mismatch are already rewritten by then, so the caller has to rebuild after a false.
bool VariableView::updateInPlace()
{
    const auto shown = shownVariables(m_document);
    if (static_cast<int>(shown.size()) != topLevelItemCount())
        return false;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem& row = *topLevelItem(i);
        if (row.data(NAME_COLUMN, VARIABLE_ROLE) != identity(*shown[static_cast<std::size_t>(i)]))
            return false;
        fillRow(row, *shown[static_cast<std::size_t>(i)]);
    }
    return true;
}

void VariableView::onUpdate(long hint, Persistent*)
{
    // Skipping while hidden loses nothing, because showEvent() rebuilds the whole list.
    if (hint == hints::LOAD_TEST_CHANGED || !isVisible())
        return;
    if (!updateInPlace()) {
        logDebug(log, L"Update failed - forcing rebuild");
        rebuild();
    }
}

void VariableView::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    rebuild();
}

void VariableView::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    // The value column takes what the other two leave.
    const int rest = viewport()->width() - columnWidth(NAME_COLUMN) - columnWidth(SEQ_COLUMN);
    // With the initial widths, a viewport of 300 leaves 300 - 100 - 40 = 160. When nothing is
    // left, the column keeps its width.
    if (rest > 0)
        setColumnWidth(VALUE_COLUMN, rest);
}

void VariableView::keyPressEvent(QKeyEvent* event)
{
    // The window's Copy keys stay with the focused view (their action is widget-bound).
    if (event->matches(QKeySequence::Copy)) {
        copyValue();
        return;
    }
    QTreeWidgetItem* row = currentItem();
    // The plus of the main keyboard lacks the keypad modifier, so it goes to the base class like
    // other keys.
    const bool keypadPlus = event->key() == Qt::Key_Plus && event->modifiers().testFlag(Qt::KeypadModifier);
    if ((event->key() != Qt::Key_Delete && !keypadPlus) || !row) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    // Copied now because Delete destroys the row before the name is used.
    const std::wstring name = row->text(NAME_COLUMN).toStdWString();
    if (keypadPlus) {
        static_cast<void>(Increment::incrementVariable(name, &m_document, 0, 0));
        // Looked up again by name after the increment; the row is left as it is if the document
        // has no such variable.
        if (const std::shared_ptr<Variable> variable = m_document.getVariable(name))
            fillRow(*row, *variable);
    } else {
        const int index = indexOfTopLevelItem(row);
        // Taking the item out of the tree passes its ownership to the caller, so it must be
        // deleted here.
        delete takeTopLevelItem(index);
        m_variables.discard(name);
        // Selects the row that moved up, or the new last one: deleting index 2 of three rows gives
        // min(2, 1) = 1.
        if (topLevelItemCount() > 0)
            setCurrentItem(topLevelItem(std::min(index, topLevelItemCount() - 1)));
    }
    // The document's other views follow (this one is up to date).
    m_document.updateViews(0, nullptr);
    QTreeWidget::keyPressEvent(event);
}

// Needs a current row that is also selected, since a tree can have a current item without a
// selection. If the variable is gone from the document, the clipboard stays untouched.
void VariableView::copyValue()
{
    QTreeWidgetItem* row = currentItem();
    if (!row || !row->isSelected())
        return;
    const std::shared_ptr<Variable> variable = m_document.getVariable(row->text(NAME_COLUMN).toStdWString());
    // The real value, also of a variable whose values the view masks.
    if (variable)
        QApplication::clipboard()->setText(QString::fromStdWString(variable->getValue()));
}

} // namespace ostrel
