#pragma once
// A report list whose columns show named properties of script items, one row an item (its id as
// the row's data). Auto-sized columns share the width the fixed columns leave; Delete removes the
// selected rows and reports each removed item id. GUI thread only.

#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ScriptItem;

class CListCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    struct ColumnDef {
        std::wstring propertyName;
        std::function<std::wstring(const std::wstring&)> formatter; // may be empty
        bool autoSize = false;
    };
    static constexpr int MIN_AUTO_WIDTH = 20;

    // One column per property name, in order; the headers are the caller's.
    explicit CListCtrlEx(const std::vector<std::wstring>& propertyNames, QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    void addItem(const ScriptItem& item);
    void updateItem(int row, const ScriptItem& item);
    void setColumnFlag(unsigned column, bool autoSize);
    void setFormatter(unsigned column, std::function<std::wstring(const std::wstring&)> formatter);
    [[nodiscard]] long getRowId(int row) const;

    // The width each auto-sized column gets: (width - columns - 6 - fixed widths) / auto columns,
    // at least MIN_AUTO_WIDTH.
    [[nodiscard]] static int autoColumnWidth(
        int width, int columns, const std::vector<int>& fixedWidths, int autoColumns, log4cpp::Category& log);
    // Applies that rule to the present width.
    void shareWidth();

    static log4cpp::Category& log;

signals:
    // A row the Delete key removed, by its item id; rows in row order.
    void rowDeleted(long itemId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillRow(QTreeWidgetItem& row, const ScriptItem& item);

    std::vector<ColumnDef> m_columns;
};

} // namespace ostrel
