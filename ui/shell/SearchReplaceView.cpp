/*
 * Lays out three edits and two buttons and passes what they hold to a ScriptSearch member, which
 * keeps its place between presses. Both buttons, and Enter in the search text, end in search,
 * which runs under the exception guard and turns the outcome into a beep, a status text or a
 * selected tree node. The view also sizes two of its edits by hand and takes the caret to the
 * search text whenever it is shown.
 */
#include "ui/shell/SearchReplaceView.h"

#include "app/shell/DocumentHints.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "base/Logging.h"
#include "ui/toolkit/ExceptionGuard.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace ostrel {

log4cpp::Category& CSearchReplaceView::log = logCategory("CSearchReplaceView");

namespace {

// The command number the guard reports for a button's press.
constexpr int COMMAND_MESSAGE = 273;
// What the edits leave beside them in the bar's width, and their width when nothing is left.
constexpr int EDIT_MARGIN = 100;
constexpr int NARROW_EDIT_WIDTH = 60;

// The id goes into the object name, for example edit1363 for the search text. Left alignment keeps
// the edit at its own width instead of filling the cell, so the stretch of column 1 does not widen
// it.
QLineEdit* addEdit(QGridLayout& grid, int row, const QString& label, int id, QWidget& parent)
{
    auto* edit = new QLineEdit(&parent);
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    auto* caption = new QLabel(label, &parent);
    caption->setBuddy(edit);
    grid.addWidget(caption, row, 0);
    grid.addWidget(edit, row, 1, Qt::AlignLeft);
    return edit;
}

} // namespace

CSearchReplaceView::CSearchReplaceView(
    ScriptDocument& document, SaveHost& saving, StatusSink status, QWidget* tree, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_status(std::move(status))
    , m_tree(tree)
    , m_search(document, saving)
{
    auto* grid = new QGridLayout(this);
    m_searchEdit = addEdit(*grid, 0, tr("Search:"), SEARCH_EDIT, *this);
    m_replaceEdit = addEdit(*grid, 1, tr("Replace:"), REPLACE_EDIT, *this);
    m_maskEdit = addEdit(*grid, 2, tr("Mask:"), MASK_EDIT, *this);
    m_maskEdit->setText(QString::fromStdWString(std::wstring(DEFAULT_MASK)));
    auto* find = new QPushButton(tr("&Search"), this);
    find->setObjectName(QStringLiteral("button%1").arg(SEARCH_BUTTON));
    auto* replace = new QPushButton(tr("Replace"), this);
    replace->setObjectName(QStringLiteral("button%1").arg(REPLACE_BUTTON));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(find);
    buttons->addWidget(replace);
    buttons->addStretch(1);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    connect(find, &QPushButton::clicked, this, &CSearchReplaceView::onFind);
    connect(replace, &QPushButton::clicked, this, &CSearchReplaceView::onReplace);
    // Enter in the search text searches on.
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &CSearchReplaceView::onFind);
    // Focus given to the page as a whole lands in the search text.
    setFocusProxy(m_searchEdit);
}

CSearchReplaceView::~CSearchReplaceView() = default;

void CSearchReplaceView::onFind() { search(ScriptSearch::Mode::Find); }

void CSearchReplaceView::onReplace() { search(ScriptSearch::Mode::Replace); }

void CSearchReplaceView::focusSearchText()
{
    m_searchEdit->setFocus(Qt::OtherFocusReason);
    m_searchEdit->selectAll();
}

// The edits are read afresh at each press, so a changed text or mask counts from the next search
// on. The selection and the status text are inside the guard too, so an exception from either is
// also reported there.
void CSearchReplaceView::search(ScriptSearch::Mode mode)
{
    // An invalid mask is reported by the guard, as any error of a window's command.
    runGuarded(log, COMMAND_MESSAGE, [this, mode] {
        const ScriptSearch::Query query { m_searchEdit->text().toStdWString(), m_replaceEdit->text().toStdWString(),
            m_maskEdit->text().toStdWString() };
        const ScriptSearch::Result result = m_search.run(query, mode);
        switch (result.outcome) {
        // Nothing was searched for, so the status bar keeps its earlier text; NotFound below
        // replaces it.
        case ScriptSearch::Outcome::EmptyText:
            QApplication::beep();
            return;
        case ScriptSearch::Outcome::NotFound:
            m_status(QString::fromStdWString(result.status));
            QApplication::beep();
            return;
        case ScriptSearch::Outcome::Found:
        case ScriptSearch::Outcome::FoundById:
            // In Replace mode a FoundById result is selected and reported like a find, but not
            // logged as a replacement.
            if (mode == ScriptSearch::Mode::Replace && result.outcome == ScriptSearch::Outcome::Found)
                logInfo(log, L"Replaced in item %d, property '%s': '%s' -> '%s'", result.item->getId(), result.property,
                    result.oldValue, result.newValue);
            selectFoundItem(*result.item);
            m_status(QString::fromStdWString(result.status));
            return;
        }
    });
}

// Each lookup depends on the one before: no factory means no tree, and no tree means no node. Past
// the check on node, factory and tree are therefore both non-null and are used without further
// tests.
void CSearchReplaceView::selectFoundItem(ScriptItem& item)
{
    HandlerFactory* factory = findHandlerFactory(m_document);
    TreeCtrl* tree = factory ? factory->getTreeCtrl() : nullptr;
    const TreeNode node = tree ? factory->revealTreeItem(item.getId()) : nullptr;
    // An item its parent does not show in the tree is reported all the same, but not selected.
    if (!node)
        return;
    // Selecting scrolls the node into view; the tree has no separate call for that.
    tree->select(node);
    if (ItemHandler* handler = factory->getHandlerForTreeItem(node))
        handler->refreshAll(*tree);
    // Guarded pointer: null when no window was given or when it has been destroyed since.
    // Otherwise the focus leaves the search text for the tree.
    if (m_tree)
        m_tree->setFocus(Qt::OtherFocusReason);
    // Sent only for an item the tree shows, and after the node is selected, so views that react
    // find the new selection in place.
    m_document.updateViews(hints::TREE_SELECTION_CHANGED, &item);
}

void CSearchReplaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    if (width < 1)
        return;
    // A page 350 wide gives edits of 250; one 80 wide would give -20, so the narrow width of 60 is
    // used.
    const int editWidth = width - EDIT_MARGIN < 0 ? NARROW_EDIT_WIDTH : width - EDIT_MARGIN;
    // The mask edit is left out and keeps the width the layout gives it.
    for (QLineEdit* edit : { m_searchEdit, m_replaceEdit })
        edit->setFixedWidth(editWidth);
}

void CSearchReplaceView::showEvent(QShowEvent* event)
{
    // Selecting the old text along with the focus lets the user type a new search straight over
    // it.
    QWidget::showEvent(event);
    focusSearchText();
}

} // namespace ostrel
