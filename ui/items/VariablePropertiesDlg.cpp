/*
 * Runs the dialog that edits a variable: its name, value, list of values, update expression and
 * flags. The constructor builds the widgets and then loads them, and from there on edits stay in
 * the widgets and in m_currentRow, the index of the row marked as current, or -1 for none. Each
 * change to the list has to keep that index on the same value and then redraw the mark. The
 * variable and its data source are written when the dialog is accepted, list first, so Cancel
 * leaves them as they were.
 */
#include "ui/items/VariablePropertiesDlg.h"

#include "app/items/variables/VariableHost.h"
#include "app/items/variables/VariableSetter.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"
#include "core/model/VariableValueSet.h"
#include "ui/toolkit/CRegexHelperDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace ostrel {

namespace {

// The captions are string views, while Qt converts from a std::wstring, hence the copy in between.
QString text(std::wstring_view value) { return QString::fromStdWString(std::wstring(value)); }

// The values of a set in order.
std::vector<std::wstring> valuesOf(const VariableValueSet& set)
{
    std::vector<std::wstring> values;
    for (std::size_t i = 0; i < set.getCount(); ++i)
        values.push_back(set[i]);
    return values;
}

} // namespace

VariablePropertiesDlg::VariablePropertiesDlg(Variable& variable, QWidget* parent)
    : QDialog(parent)
    , m_variable(variable)
    , m_document(variable.getDocument())
{
    setObjectName(QStringLiteral("VariablePropertiesDlg"));
    setWindowTitle(text(CAPTION));
    // The widgets must exist before loading, which writes straight into them. The document taken
    // above may be null; the methods that use it check for that.
    build();
    load();
}

VariablePropertiesDlg::~VariablePropertiesDlg() = default;

// Maps a sequence number, which counts from 1 and may run past the end of the list, to a row
// counted from 0. With three values, 1 gives row 0, 3 gives row 2, and 4 wraps round to row 0. An
// empty list gives 0, so the first value added to it later becomes the current one.
int VariablePropertiesDlg::currentRowOf(int sequenceNumber, int count)
{
    if (count <= 0)
        return 0;
    // Before the first value was handed out no row is current.
    if (sequenceNumber <= 0)
        return -1;
    return (sequenceNumber - 1) % count;
}

void VariablePropertiesDlg::build()
{
    m_name = new QLineEdit(this);
    m_value = new QLineEdit(this);
    m_values = new QTreeWidget(this);
    m_values->setRootIsDecorated(false);
    m_values->setHeaderLabels({ text(VALUES_COLUMN) });
    m_values->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_values->setSelectionMode(QAbstractItemView::SingleSelection);
    m_add = new QPushButton(text(ADD), this);
    m_remove = new QPushButton(text(REMOVE), this);
    m_up = new QPushButton(text(UP), this);
    m_down = new QPushButton(text(DOWN), this);
    m_current = new QPushButton(text(CURRENT), this);
    m_obfuscate = new QCheckBox(text(OBFUSCATE), this);
    m_autoLink = new QCheckBox(text(AUTO_LINK), this);
    m_autoUpdate = new QCheckBox(text(AUTO_UPDATE), this);
    m_expression = new QLineEdit(this);
    m_expressionButton = new QPushButton(text(EXPRESSION_BUTTON), this);
    m_save = new QCheckBox(text(SAVE), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(text(NAME_LABEL), this), 0, 0, 1, 2);
    layout->addWidget(m_name, 1, 0, 1, 2);
    layout->addWidget(new QLabel(text(VALUE_LABEL), this), 2, 0, 1, 2);
    layout->addWidget(m_value, 3, 0, 1, 2);
    layout->addWidget(new QLabel(text(LIST_LABEL), this), 4, 0, 1, 2);
    layout->addWidget(m_values, 5, 0);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* button : { m_add, m_remove, m_up, m_down, m_current })
        listButtons->addWidget(button);
    listButtons->addStretch();
    layout->addLayout(listButtons, 5, 1);
    layout->addWidget(m_obfuscate, 6, 0, 1, 2);
    layout->addWidget(m_autoLink, 7, 0, 1, 2);
    layout->addWidget(m_autoUpdate, 8, 0, 1, 2);
    auto* expression = new QHBoxLayout;
    expression->addWidget(m_expression);
    expression->addWidget(m_expressionButton);
    layout->addLayout(expression, 9, 0, 1, 2);
    layout->addWidget(m_save, 10, 0, 1, 2);
    layout->addWidget(buttons, 11, 0, 1, 2);

    connect(buttons, &QDialogButtonBox::accepted, this, &VariablePropertiesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VariablePropertiesDlg::reject);
    connect(m_add, &QPushButton::clicked, this, &VariablePropertiesDlg::addValue);
    connect(m_remove, &QPushButton::clicked, this, &VariablePropertiesDlg::removeValue);
    connect(m_up, &QPushButton::clicked, this, [this] { moveValue(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveValue(1); });
    connect(m_current, &QPushButton::clicked, this, &VariablePropertiesDlg::makeCurrent);
    connect(m_values, &QTreeWidget::itemDoubleClicked, this, &VariablePropertiesDlg::makeCurrent);
    // The clicked signal comes from the user and not from setChecked, so loading a variable does
    // not clear its value. When the user unticks the box, the field is emptied before its echo
    // mode returns to normal, so the masked text does not appear in plain form there.
    connect(m_obfuscate, &QCheckBox::clicked, this, [this] {
        if (!m_obfuscate->isChecked())
            m_value->clear();
        enableControls();
    });
    connect(m_autoUpdate, &QCheckBox::clicked, this, &VariablePropertiesDlg::enableControls);
    connect(m_expressionButton, &QPushButton::clicked, this, &VariablePropertiesDlg::editExpression);
}

// Looks first for the source whose id the variable holds, and falls back to the one the document
// files under the name if that id is unset or leads nowhere. Returns null without a document or
// when neither way finds one.
VariableDataSource* VariablePropertiesDlg::findSource(const std::wstring& name) const
{
    if (!m_document)
        return nullptr;
    if (m_variable.getDataSourceId() != Variable::NO_DATASOURCE_ID)
        if (VariableDataSource* own = m_document->getDataSource(m_variable.getDataSourceId()))
            return own;
    // A variable not (yet) filed under that name must not show another variable's values.
    if (m_document->getVariable(name).get() == &m_variable)
        return m_document->getDataSourceForVariable(name);
    return nullptr;
}

void VariablePropertiesDlg::load()
{
    m_value->setText(QString::fromStdWString(m_variable.getValue()));
    m_name->setText(QString::fromStdWString(m_variable.getName()));
    m_obfuscate->setChecked(m_variable.getObfuscateValues());
    m_autoUpdate->setChecked(m_variable.getIsAutoVariable());
    m_expression->setText(QString::fromStdWString(m_variable.getAutoVariableExpression()));
    m_autoLink->setChecked(m_variable.getAutoLink());
    m_save->setChecked(m_variable.getSaveValues());
    // Looked up by the stored name. Without a source or a value set for that name, the list simply
    // stays empty.
    if (VariableDataSource* source = findSource(m_variable.getName())) {
        m_readOnlySource = source->isReadOnly();
        if (const VariableValueSet* set = source->getValueSet(m_variable.getName())) {
            const std::vector<std::wstring> values = valuesOf(*set);
            // The sequence number is turned into a row with the number of values just copied, so
            // the wrap matches the rows added below.
            m_currentRow = currentRowOf(set->getSequenceNum(), static_cast<int>(values.size()));
            for (const std::wstring& value : values)
                new QTreeWidgetItem(m_values, { QString::fromStdWString(value) }); // the list owns its rows
        }
    }
    markRows();
    enableControls();
    m_name->setFocus();
    m_name->selectAll();
}

// Derives the echo mode and the enabled states afresh from the two check boxes, the variable and
// the read-only flag, so it can be called again after any change to a check box.
void VariablePropertiesDlg::enableControls()
{
    m_value->setEchoMode(m_obfuscate->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
    if (m_obfuscate->isChecked())
        m_value->setFocus();
    // The expression is used for automatic updates, so it can be edited only while that box is
    // ticked. Its text is kept when the box is cleared.
    m_expression->setEnabled(m_autoUpdate->isChecked());
    m_expressionButton->setEnabled(m_autoUpdate->isChecked());
    // Built-in variables take their values from the preferences, not from a list.
    const bool listed = !m_variable.getFromBuiltIn();
    m_values->setEnabled(listed);
    m_current->setEnabled(listed);
    // A database source's values are its table's rows.
    for (QPushButton* button : { m_add, m_remove, m_up, m_down })
        button->setEnabled(listed && !m_readOnlySource);
}

// Sets or clears the icon of each row, so no old mark survives. Callers update m_currentRow first;
// with -1 no row gets the mark.
void VariablePropertiesDlg::markRows()
{
    const QIcon mark = style()->standardIcon(QStyle::SP_ArrowRight);
    for (int row = 0; row < m_values->topLevelItemCount(); ++row)
        m_values->topLevelItem(row)->setIcon(0, row == m_currentRow ? mark : QIcon());
}

// Appends the text of the value field as a new last row, even if it is empty or already listed.
// Existing rows keep their index, so m_currentRow stays as it is. Marking is still needed: a list
// loaded empty has row 0 as current, and the first row added takes that place.
void VariablePropertiesDlg::addValue()
{
    new QTreeWidgetItem(m_values, { m_value->text() }); // the list owns its rows
    markRows();
    m_value->setFocus();
    m_value->selectAll();
}

void VariablePropertiesDlg::removeValue()
{
    QTreeWidgetItem* selected = m_values->currentItem();
    if (!selected)
        return;
    const int row = m_values->indexOfTopLevelItem(selected);
    // Taking the item out of the tree passes its ownership to the caller, so it has to be deleted
    // here.
    delete m_values->takeTopLevelItem(row);
    // Removing the current row leaves none current. Removing one above it shifts the index: with
    // row 3 current, deleting row 1 makes it 2. Rows below it do not matter.
    if (row == m_currentRow)
        m_currentRow = -1;
    else if (row < m_currentRow)
        --m_currentRow; // the current value keeps its mark
    markRows();
}

// Swaps the selected row with its neighbour; the offset is -1 for up and 1 for down. At either end
// of the list nothing happens.
void VariablePropertiesDlg::moveValue(int offset)
{
    QTreeWidgetItem* selected = m_values->currentItem();
    if (!selected)
        return;
    const int row = m_values->indexOfTopLevelItem(selected);
    const int target = row + offset;
    if (target < 0 || target >= m_values->topLevelItemCount())
        return;
    QTreeWidgetItem* moved = m_values->takeTopLevelItem(row);
    m_values->insertTopLevelItem(target, moved);
    // Taking the item out drops it as the tree's current item. Selecting it again lets repeated
    // clicks carry the same value further.
    m_values->setCurrentItem(moved);
    // The mark follows its value whichever of the two rows holds it. With row 2 current, moving
    // row 2 up makes it 1, and moving row 1 down past it also makes it 1.
    if (m_currentRow == row)
        m_currentRow = target;
    else if (m_currentRow == target)
        m_currentRow = row;
    m_values->setFocus();
    markRows();
}

// Marks the selected row and copies its text into the value field, which is where accept takes the
// variable's value from. The sequence number of the set is left alone until then.
void VariablePropertiesDlg::makeCurrent()
{
    QTreeWidgetItem* selected = m_values->currentItem();
    if (!selected)
        return;
    m_currentRow = m_values->indexOfTopLevelItem(selected);
    m_value->setText(selected->text(0));
    markRows();
}

void VariablePropertiesDlg::editExpression()
{
    if (!m_document)
        return;
    // The search runs on a copy the helper makes; this setter only says where to search.
    const VariableSetter setter(m_document);
    // The setter is declared before the helper and so outlives it. An accepted expression goes
    // into the field only and reaches the variable in accept.
    CRegexHelperDlg helper(CRegexHelperDlg::setterFinder(setter), m_expression->text().toStdWString(), this);
    if (helper.exec() == QDialog::Accepted)
        m_expression->setText(QString::fromStdWString(helper.getExpression()));
}

// Writes the rows back in one of two ways: into the value set of the source the variable already
// has, or into a new list source that is then attached to it. The source is found by the
// variable's stored name, so this must run before a rename.
void VariablePropertiesDlg::storeValues()
{
    const std::wstring name = m_name->text().toStdWString();
    const int count = m_values->topLevelItemCount();
    if (VariableDataSource* source = findSource(m_variable.getName())) {
        if (VariableValueSet* set = source->getValueSet(m_variable.getName())) {
            // The set is emptied and refilled in row order, which covers additions, removals and
            // moves without tracking them one by one.
            set->clear();
            for (int row = 0; row < count; ++row)
                set->addValue(m_values->topLevelItem(row)->text(0).toStdWString());
            // The position moves only when the list's own count no longer puts it on the row
            // marked current.
            if (m_currentRow >= 0) {
                // An empty list has no row to point at, so the variable is detached from its
                // source instead of getting a position.
                if (count == 0)
                    m_variable.setDataSourceId(Variable::NO_DATASOURCE_ID);
                else if (m_currentRow != currentRowOf(set->getSequenceNum(), count))
                    set->setSequenceNum(m_currentRow + 1);
            }
        }
        // A source that was found ends the work here, even if it holds no set for this name; a
        // second source is not created beside it.
        return;
    }
    // A new source is made only when there are values to keep and a document whose host can take
    // it.
    if (count == 0 || !m_document)
        return;
    VariableHost* host = VariableHost::hostOf(m_document);
    if (!host)
        return;
    auto source = std::make_unique<ValueListDataSource>(m_document);
    VariableValueSet& set = source->valueSet();
    for (int row = 0; row < count; ++row)
        set.addValue(m_values->topLevelItem(row)->text(0).toStdWString());
    // Rows count from 0 and sequence numbers from 1, so row 2 is stored as 3. With no row marked,
    // the new set keeps its initial position.
    if (m_currentRow >= 0)
        set.setSequenceNum(m_currentRow + 1);
    // The id is read before the source is moved to the host, because the pointer is null
    // afterwards. The variable is linked last, once the host has the source.
    const long id = source->getId();
    host->addDataSource(std::move(source));
    m_variable.setDataSourceId(static_cast<std::int32_t>(id));
}

// Asks before taking a name that another variable holds, unless that one is built in; keeping the
// variable's own name raises no question. Any answer but OK returns before anything is written,
// and the dialog stays open.
void VariablePropertiesDlg::accept()
{
    const std::wstring name = m_name->text().toStdWString();
    if (m_document) {
        const auto other = m_document->getVariable(name);
        if (other && other.get() != &m_variable && !other->getFromBuiltIn()
            && MiscUtils::showMessage(
                   std::wstring(REPLACE_QUESTION), MessageStyle::OK_CANCEL | MessageStyle::ICON_QUESTION)
                != IDOK)
            return;
    }
    // Goes before the rename, since the lookup of the source and its value set uses the name the
    // variable still has.
    storeValues();
    if (name != m_variable.getName())
        m_variable.setName(name);
    // Taken from the field and not from the marked row, so a value typed after choosing the
    // current row wins.
    m_variable.setValue(m_value->text().toStdWString());
    m_variable.setObfuscateValues(m_obfuscate->isChecked());
    m_variable.setAutoLink(m_autoLink->isChecked());
    m_variable.setIsAutoVariable(m_autoUpdate->isChecked());
    m_variable.setAutoVariableExpression(m_expression->text().toStdWString());
    m_variable.setSaveValues(m_save->isChecked());
    QDialog::accept();
}

} // namespace ostrel
