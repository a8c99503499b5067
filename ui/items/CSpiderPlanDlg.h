#pragma once
// "Spider Plan": the actions of a spider's plan, the executed ones first, then the pending ones
// (the last row runs next), each with its item's image and its state. GUI thread only.

#include "ui/toolkit/TreeIcons.h"

#include <QDialog>

#include <boost/signals2/connection.hpp>

class QTreeWidget;

namespace ostrel {

class SpiderItem;

class CSpiderPlanDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int LIST_ID = 1302;

    // `spider` must outlive the dialog.
    explicit CSpiderPlanDlg(SpiderItem& spider, QWidget* parent = nullptr);
    ~CSpiderPlanDlg() override;

    // Lists the spider's actions as they are now.
    void fillList();
    [[nodiscard]] QTreeWidget& list() const { return *m_list; }

private:
    SpiderItem& m_spider;
    QTreeWidget* m_list = nullptr;
    TreeIcons m_icons;
    // The list follows a crawl that runs while the dialog is open.
    boost::signals2::scoped_connection m_navigationComplete;
};

} // namespace ostrel
