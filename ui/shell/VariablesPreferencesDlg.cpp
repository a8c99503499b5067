/*
 * Lets the user edit the built-in variables in a list and carries that list back into the shared
 * map on Apply. The tree widget and m_rows run in parallel, row i of one belonging to row i of the
 * other, so each insertion or removal has to touch both at the same index. The rows share their
 * Variable objects with the map. Additions and removals stay in the list until onApply compares it
 * with the map, saves the map and hands newly added variables to the open document.
 */
#include "ui/shell/VariablesPreferencesDlg.h"

#include "app/shell/BuiltInVariables.h"
#include "core/model/ScriptDocument.h"
#include "app/shell/PreferenceRules.h"
#include "core/model/Variable.h"
#include "ui/toolkit/QtText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace ostrel {

namespace {

constexpr int PREFERENCE_NAME_WIDTH = 100;
constexpr int PREFERENCE_VALUE_WIDTH = 130;
constexpr int EXPRESSION_WIDTH = 210;

} // namespace

VariablesPreferencesDlg::VariablesPreferencesDlg(
    BuiltInVariables& variables, Editor editor, ActiveDocument activeDocument, QWidget* parent)
    : CBasePropertyPage(DIALOG_ID, tr("Variables"), parent)
    , m_variables(variables)
    , m_editor(std::move(editor))
    , m_activeDocument(std::move(activeDocument))
    , m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("Variables"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("These variables are available to all of your scripts."), this));
    m_list->setObjectName(QStringLiteral("VariablesList"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({ tr("Variable"), tr("Value"), tr("Expression") });
    m_list->header()->resizeSection(0, PREFERENCE_NAME_WIDTH);
    m_list->header()->resizeSection(1, PREFERENCE_VALUE_WIDTH);
    m_list->header()->resizeSection(2, EXPRESSION_WIDTH);
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("Add ..."), this);
    add->setObjectName(QStringLiteral("AddVariable"));
    auto* remove = new QPushButton(tr("Remove"), this);
    remove->setObjectName(QStringLiteral("RemoveVariable"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, guarded(1270, [this] { addVariable(); }));
    connect(remove, &QPushButton::clicked, this, guarded(1271, [this] { removeSelected(); }));
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The index is passed on instead of the item, because editRow deletes the item after a
        // confirmed edit.
        const int row = m_list->indexOfTopLevelItem(item);
        guarded(1313, [this, row] { editRow(row); })();
    });
}

VariablesPreferencesDlg::~VariablesPreferencesDlg() = default;

bool VariablesPreferencesDlg::onInitDialog()
{
    // Each row goes in first, so the list shows the map in reverse name order.
    for (const auto& [name, variable] : m_variables.getVariables())
        insertRow(variable);
    return true;
}

// The cells are a snapshot of the variable: a later change shows only once the row is made again,
// as editRow does.
void VariablesPreferencesDlg::insertRow(std::shared_ptr<Variable> variable)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, toQString(variable->getName()));
    item->setText(1, toQString(prefs::variableValueColumn(variable->getValue(), variable->getObfuscateValues())));
    item->setText(2, toQString(variable->getAutoVariableExpression()));
    m_list->insertTopLevelItem(0, item);
    // Index 0 here matches index 0 in the list. The move comes last because the cell texts above
    // still read the variable.
    m_rows.insert(m_rows.begin(), std::move(variable));
}

void VariablesPreferencesDlg::addVariable()
{
    // Built without a document, as it belongs to the program; onApply sets the document on the
    // copy it gives away.
    auto variable = std::make_shared<Variable>(nullptr, std::wstring(), std::wstring());
    variable->setIsAutoVariable(true);
    variable->setAutoLink(true);
    variable->setFromBuiltIn(true);
    // A page without an editor acts as if the user had cancelled: the new variable is dropped.
    if (!m_editor || !m_editor(*variable, this))
        return;
    insertRow(std::move(variable));
    setModified(true);
}

void VariablesPreferencesDlg::removeSelected()
{
    // From the last row up, so that the indexes of the rows still to go stay valid.
    std::set<int, std::greater<>> selected;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        selected.insert(m_list->indexOfTopLevelItem(item));
    // With rows 1, 3 and 4 selected the order is 4, 3, 1. Taking row 1 first would turn 3 and 4
    // into 2 and 3.
    for (const int row : selected) {
        delete m_list->takeTopLevelItem(row);
        // Drops the row's reference only; an entry in the map keeps the variable until onApply.
        m_rows.erase(m_rows.begin() + row);
        setModified(true);
    }
}

void VariablesPreferencesDlg::editRow(int row)
{
    // indexOfTopLevelItem gives -1 for an item it doesn't find, which ends here as well.
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_editor)
        return;
    std::shared_ptr<Variable> variable = m_rows[static_cast<std::size_t>(row)];
    // Taken before the editor runs, since the editor changes the variable in place and the map
    // still files it under this name.
    const std::wstring oldName = variable->getName();
    if (!m_editor(*variable, this))
        return;
    delete m_list->takeTopLevelItem(row);
    m_rows.erase(m_rows.begin() + row);
    // An edited variable moves to the top of the list, whichever row it had.
    insertRow(variable);
    if (variable->getName() != oldName) {
        BuiltInVariables::Map& map = m_variables.getVariables();
        // The extracted node is empty for a variable added but not yet applied; it has no entry to
        // move, and onApply files it under its new name.
        if (auto entry = map.extract(oldName))
            map[variable->getName()] = std::move(entry.mapped());
    }
}

bool VariablesPreferencesDlg::onApply()
{
    ScriptDocument* document = m_activeDocument ? m_activeDocument() : nullptr;
    BuiltInVariables::Map& map = m_variables.getVariables();
    // Compares objects, not names. If a variable was removed and another added under the same
    // name, the old entry goes here and the new one counts as new below.
    std::erase_if(map,
        [this](const auto& entry) { return std::find(m_rows.begin(), m_rows.end(), entry.second) == m_rows.end(); });
    for (const std::shared_ptr<Variable>& variable : m_rows) {
        const auto found = map.find(variable->getName());
        // Names already in the map don't reach the document. With a and b in the map and rows c
        // and a, b is erased, a stays, and only c is added and copied.
        if (found != map.end()) {
            found->second = variable;
            continue;
        }
        map.emplace(variable->getName(), variable);
        if (document) {
            // The document gets its own object, so setting its document leaves the built-in
            // variable untouched.
            auto copy = std::make_shared<Variable>(*variable);
            copy->setDocument(document);
            copy->setFromBuiltIn(true);
            document->addVariable(std::move(copy));
        }
    }
    // A file that cannot be written was logged; the program keeps the applied variables.
    static_cast<void>(m_variables.save());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
