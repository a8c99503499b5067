/*
 * Shows script items as rows, one column per named property, with the item id kept in column 0
 * under Qt::UserRole. Adding and updating both go through fillRow(), which reads the properties
 * and applies the column's formatter; getRowId() and the Delete key read the id back. No pointer
 * to an item is kept, so a changed item shows its new values only after updateItem(). Each resize
 * event shares the free width out again among the auto-sized columns.
 */
#include "ui/toolkit/CListCtrlEx.h"
#include "base/Logging.h"
#include "core/model/ScriptItem.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace ostrel {

log4cpp::Category& CListCtrlEx::log = logCategory("CListCtrlEx");

CListCtrlEx::CListCtrlEx(const std::vector<std::wstring>& propertyNames, QWidget* parent)
    : QTreeWidget(parent)
{
    for (const std::wstring& name : propertyNames)
        m_columns.push_back({ name, {}, false });
    setColumnCount(static_cast<int>(m_columns.size()));
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(false);
}

CListCtrlEx::~CListCtrlEx() = default;

void CListCtrlEx::fillRow(QTreeWidgetItem& row, const ScriptItem& item)
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        std::wstring text = item.getProperty(m_columns[i].propertyName);
        if (m_columns[i].formatter)
            text = m_columns[i].formatter(text);
        row.setText(static_cast<int>(i), QString::fromStdWString(text));
    }
    row.setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(item.getId()));
}

void CListCtrlEx::addItem(const ScriptItem& item)
{
    auto* row = new QTreeWidgetItem(this);
    fillRow(*row, item);
}

void CListCtrlEx::updateItem(int row, const ScriptItem& item)
{
    // topLevelItem() gives null for a row out of range, so such an update does nothing.
    if (QTreeWidgetItem* existing = topLevelItem(row))
        fillRow(*existing, item);
}

void CListCtrlEx::setColumnFlag(unsigned column, bool autoSize)
{
    if (column < m_columns.size())
        m_columns[column].autoSize = autoSize;
}

// Rows already filled keep their old text until updateItem() runs for them, so set formatters
// before adding items.
void CListCtrlEx::setFormatter(unsigned column, std::function<std::wstring(const std::wstring&)> formatter)
{
    if (column < m_columns.size())
        m_columns[column].formatter = std::move(formatter);
}

long CListCtrlEx::getRowId(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? static_cast<long>(item->data(0, Qt::UserRole).toLongLong()) : -1;
}

// With width 400, four columns, fixed widths 100 and 90 and two auto columns, 400 - 4 - 6 - 190
// leaves 200, so each gets 100. At width 200 nothing is left and each gets the minimum of 20; the
// columns are then wider than the view.
int CListCtrlEx::autoColumnWidth(
    int width, int columns, const std::vector<int>& fixedWidths, int autoColumns, log4cpp::Category& log)
{
    int free = width - columns - 6;
    for (int fixed : fixedWidths)
        free -= fixed;
    const int share = free / (autoColumns > 0 ? autoColumns : 1);
    if (share < MIN_AUTO_WIDTH) {
        logInfo(log, L"Insufficient width for auto columns: setting to minimum size");
        return MIN_AUTO_WIDTH;
    }
    return share;
}

void CListCtrlEx::shareWidth()
{
    std::vector<int> fixed;
    int autoColumns = 0;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].autoSize)
            ++autoColumns;
        else
            fixed.push_back(columnWidth(static_cast<int>(i)));
    }
    if (autoColumns == 0)
        return;
    const int share = autoColumnWidth(width(), static_cast<int>(m_columns.size()), fixed, autoColumns, log);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].autoSize)
            setColumnWidth(static_cast<int>(i), share);
    }
}

void CListCtrlEx::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    shareWidth();
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Delete) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    // The first selected row each time, so the ids come in row order.
    while (true) {
        QTreeWidgetItem* first = nullptr;
        for (int i = 0; i < topLevelItemCount() && !first; ++i) {
            if (topLevelItem(i)->isSelected())
                first = topLevelItem(i);
        }
        if (!first)
            break;
        const long id = static_cast<long>(first->data(0, Qt::UserRole).toLongLong());
        // Emitted before the delete, so directly connected slots still find the row in the list.
        emit rowDeleted(id);
        // Deleting the item also takes it out of the tree, which moves later rows up; hence the
        // search from row 0 each time.
        delete first;
    }
    event->accept();
}

} // namespace ostrel
