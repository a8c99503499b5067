/*
 * Shows a spider's plan as a two-column list and keeps it current. fillList() rebuilds the rows
 * from spiderplan::rows(), once while the constructor runs and again at each navigation-complete
 * signal of the spider's play document. OK and Cancel merely close the dialog, with different
 * results.
 */
#include "ui/items/CSpiderPlanDlg.h"

#include "app/tree/PageItemHandlers.h"
#include "core/browser/SpiderItem.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"
#include "ui/toolkit/PageFields.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ostrel {

namespace {
constexpr int STATUS_WIDTH = 60;
}

CSpiderPlanDlg::CSpiderPlanDlg(SpiderItem& spider, QWidget* parent)
    : QDialog(parent)
    , m_spider(spider)
{
    setWindowTitle(QStringLiteral("Spider Plan"));
    m_list = named(new QTreeWidget(this), LIST_ID);
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(TreeIcons::WIDTH, TreeIcons::HEIGHT));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({ QStringLiteral("Item"), QStringLiteral("Status") });
    // With the last column's own stretching off, the item column takes the spare width and the
    // status column keeps its 60 pixels.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->resizeSection(1, STATUS_WIDTH);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(480, 360);
    fillList();
    // A spider without a document gets no connection: its list stays as filled above unless a
    // caller runs fillList().
    if (ScriptDocument* document = spider.getDocument())
        m_navigationComplete = playDocumentOf(*document).navigationCompleteSignal.connect(
            [this](const std::shared_ptr<PlayedBrowse>& /*browse*/) { fillList(); });
}

// m_navigationComplete is the last member and so is destroyed first; no signal reaches fillList()
// after the icons are gone.
CSpiderPlanDlg::~CSpiderPlanDlg() = default;

void CSpiderPlanDlg::fillList()
{
    // clear() deletes the old rows, so a selection does not survive a refresh.
    m_list->clear();
    for (const spiderplan::Row& row : spiderplan::rows(m_spider)) {
        auto* entry = new QTreeWidgetItem(m_list);
        const QIcon image = m_icons.icon(row.image, 0);
        entry->setIcon(0, image);
        entry->setText(0, QString::fromStdWString(row.label));
        entry->setIcon(1, image);
        entry->setText(
            1, QString::fromStdWString(std::wstring(row.executed ? spiderplan::EXECUTED : spiderplan::PENDING)));
        entry->setTextAlignment(1, Qt::AlignCenter);
    }
}

} // namespace ostrel
