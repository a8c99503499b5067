/*
 * Shows one assertion failure read-only: its description, its local time and its place in the
 * script as a chain of nested tree rows. The constructor only keeps the reference; onInitDialog
 * creates the widgets and fills them, so getLocationTree may be called only after it has run. The
 * button hands the same failure to showInScriptTree.
 */
#include "ui/items/AssertionFailurePropertiesDlg.h"

#include "app/items/checks/AssertionFailure.h"
#include "app/items/checks/FailureLocation.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <ctime>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(AssertionFailure, AssertionFailurePropertiesDlg)

namespace {

QString formatTime(std::time_t time)
{
    std::tm local {};
    localtime_r(&time, &local);
    char text[64] = {};
    // strftime returns 0 when the text does not fit the buffer, and the time then shows as an
    // empty string.
    const std::size_t length = std::strftime(text, sizeof text, AssertionFailurePropertiesDlg::TIME_FORMAT, &local);
    // The month name comes from the C locale, so the bytes are decoded with the local encoding.
    return QString::fromLocal8Bit(text, static_cast<qsizetype>(length));
}

} // namespace

AssertionFailurePropertiesDlg::AssertionFailurePropertiesDlg(AssertionFailure& failure, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Assertion Failure"), parent)
    , m_failure(failure)
{
}

AssertionFailurePropertiesDlg::~AssertionFailurePropertiesDlg() = default;

bool AssertionFailurePropertiesDlg::onInitDialog()
{
    auto* description = named(new QLabel(QString::fromStdWString(m_failure.getDescription()), this), 1276);
    description->setWordWrap(true);
    auto* time = named(new QLabel(formatTime(m_failure.getTimeStamp()), this), 1277);
    m_location = named(new QTreeWidget(this), 1278);
    m_location->header()->hide();
    auto* show = named(new QPushButton(QStringLiteral("Show in Script Tree"), this), 1270);
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Description:"), description);
    form->addRow(QStringLiteral("Time:"), time);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_location, 1);
    layout->addWidget(show, 0, Qt::AlignLeft);

    // Each item of the path under the one before it; the image index rides along for the icons.
    QTreeWidgetItem* last = nullptr;
    for (const FailureLocation& node : failurelocation::getLocation(m_failure)) {
        auto* entry = last ? new QTreeWidgetItem(last) : new QTreeWidgetItem(m_location);
        entry->setText(0, QString::fromStdWString(node.label));
        entry->setData(0, Qt::UserRole, node.image);
        last = entry;
    }
    // An empty path gets one placeholder row, which also guarantees that the calls on last below
    // have an item. A path of three nodes instead gives three levels, with last as the deepest.
    if (!last) {
        last = new QTreeWidgetItem(m_location);
        last->setText(0, QString::fromStdWString(std::wstring(failurelocation::UNRESOLVED_TEXT)));
    }
    m_location->expandAll();
    m_location->setCurrentItem(last);
    // Making an item current also selects it; this removes the highlight while the item stays
    // current.
    last->setSelected(false);
    m_location->scrollToItem(last);
    connect(show, &QPushButton::clicked, this,
        guarded(1270, [this] { static_cast<void>(failurelocation::showInScriptTree(m_failure)); }));
    return true;
}

} // namespace ostrel
