// The references page: listing, creating, importing, deleting and linking references to tests.
#include "ui/toolbox/ReferencesView.h"

#include "app/shell/DocumentHints.h"
#include "app/items/save/SaveHost.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/engine/TestItem.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ReferenceItem.h"
#include "core/model/ScriptDocument.h"
#include "ui/toolbox/ReferenceDetailsDlg.h"
#include "ui/toolbox/ReferenceProvidersDlg.h"
#include "ui/toolkit/CListCtrlEx.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

namespace ostrel {

namespace {

log4cpp::Category& referencesViewLog = logCategory("CReferencesView");
constexpr std::wstring_view BEGIN_DRAG = L"Beginning drag of list entries";
constexpr std::wstring_view NO_ITEM = L"No item to drop on found";
constexpr std::wstring_view DROPPING = L"Dropping references on item %d";
const QString CHECK_MARK = QString(QChar(0x2713));

// The list's rows drag their item ids, with the process that made them.
class ReferenceList : public CListCtrlEx {
public:
    using CListCtrlEx::CListCtrlEx;

protected:
    // Walks the rows from top to bottom instead of using the order of the selection, so the ids
    // travel, and are later linked, in the order shown. The caller takes ownership of the returned
    // object.
    [[nodiscard]] QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        logDebug(referencesViewLog, BEGIN_DRAG);
        std::vector<long> ids;
        for (int i = 0; i < topLevelItemCount(); ++i)
            if (items.contains(topLevelItem(i)))
                ids.push_back(getRowId(i));
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(ReferencesView::MIME_TYPE), ReferencesView::payloadOf(ids));
        return data;
    }
    [[nodiscard]] QStringList mimeTypes() const override { return { QString::fromLatin1(ReferencesView::MIME_TYPE) }; }
};

} // namespace

// The document and the save host are kept as references and must outlive the view. The status sink
// and the opener may be empty; both are tested before use.
ReferencesView::ReferencesView(
    ScriptDocument& document, SaveHost& saving, StatusSink status, ProviderOpener opener, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_saving(saving)
    , m_status(std::move(status))
    , m_opener(std::move(opener))
{
    setObjectName(QStringLiteral("ReferencesView"));
    // These names are the fields shown, in column order; the formatter, header labels and widths
    // below go by the same positions. Column 0 holds "true" for a mapped reference and is drawn as
    // a check mark, or as nothing for other values.
    m_list = new ReferenceList({ L"mapped", L"referenceId", L"type", L"title" }, this);
    m_list->setObjectName(QStringLiteral("ReferenceList"));
    m_list->setFormatter(
        0, [](const std::wstring& value) { return value == L"true" ? CHECK_MARK.toStdWString() : std::wstring(); });
    m_list->setHeaderLabels({ QStringLiteral(" "), tr("Id"), tr("Type"), tr("Title") });
    m_list->setColumnWidth(0, 20);
    m_list->setColumnWidth(1, 50);
    m_list->setColumnWidth(2, 60);
    m_list->setColumnFlag(3, true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    auto* newButton = new QPushButton(tr("New .."), this);
    newButton->setObjectName(QStringLiteral("NewReference"));
    auto* importButton = new QPushButton(tr("Import ..."), this);
    importButton->setObjectName(QStringLiteral("ImportReferences"));
    auto* hint = new QLabel(QString::fromWCharArray(LINK_HINT.data(), static_cast<qsizetype>(LINK_HINT.size())), this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_list, 0, 0, 1, 3);
    layout->addWidget(importButton, 1, 1);
    layout->addWidget(newButton, 1, 2);
    layout->addWidget(hint, 2, 0, 1, 3);
    layout->setColumnStretch(0, 1);
    connect(newButton, &QPushButton::clicked, this, [this] { newReference(); });
    connect(importButton, &QPushButton::clicked, this, [this] { importReferences(); });
    // The list takes the row out itself and reports the item's id, so removeReference() changes
    // only the script.
    connect(m_list, &CListCtrlEx::rowDeleted, this, [this](long id) { removeReference(id); });
    fillList();
}

// Rebuilds the rows from the root's direct children; references nested deeper are not listed.
void ReferencesView::fillList()
{
    m_list->clear();
    for (const auto& child : m_document.getScript()->getSubItems())
        if (const auto* reference = dynamic_cast<const ReferenceItem*>(child.get()))
            m_list->addItem(*reference);
}

// Refills only when the whole script was replaced. The GENERAL_REFRESH sent by removeReference()
// and dropOnTree() leaves the rows alone, which is why code that changes a reference has to update
// its row itself.
void ReferencesView::onViewHint(long hint, Persistent* /*object*/)
{
    // Not on a general refresh: a row the Delete key removes is still being taken out then.
    if (hint == hints::DOCUMENT_RESET || hint == hints::DOCUMENT_OPENED)
        fillList();
}

void ReferencesView::newReference()
{
    // The item is made first because the dialog edits it in place; it belongs to this function
    // until addItem() takes it over.
    auto reference = std::make_unique<ReferenceItem>(&m_document);
    ReferenceDetailsDlg dialog(*reference, this);
    static_cast<void>(dialog.exec());
    // Cancel too: the new reference stays, with whatever it holds.
    ScriptItem* added = m_document.getScript()->addItem(std::move(reference));
    m_saving.setModifiedFlag(true);
    // Added by hand, as no refill follows for a new item.
    m_list->addItem(*added);
}

void ReferencesView::importReferences()
{
    ReferenceProvidersDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // OK was pressed but there was no provider to choose.
    if (!dialog.chosenProvider()) {
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(NO_PROVIDER), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return;
    }
    try {
        // A missing opener is reported through the same exception as one that fails, so the tester
        // sees one kind of message, here with the provider's own text in it.
        if (!m_opener)
            throw GenericException(dialog.chosenProvider()->provider);
        m_opener(dialog.chosenProvider()->provider);
    } catch (const GenericException& e) {
        static_cast<void>(MiscUtils::showMessage(
            format(PROVIDER_FAILED, e.getMessage()), MessageStyle::OK | MessageStyle::ICON_WARNING));
    }
}

void ReferencesView::removeReference(long itemId)
{
    ScriptItem& root = *m_document.getScript();
    // An id no longer in the script is passed over; the modified flag and the refresh follow
    // either way.
    if (root.find(itemId))
        static_cast<void>(root.removeItem(itemId));
    m_saving.setModifiedFlag(true);
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
}

QByteArray ReferencesView::payloadOf(const std::vector<long>& ids)
{
    // In process 4211 the ids 7 and 12 give "4211:7:12"; without ids the payload is just "4211".
    QByteArray payload = QByteArray::number(QCoreApplication::applicationPid());
    for (const long id : ids)
        payload += ':' + QByteArray::number(static_cast<qlonglong>(id));
    return payload;
}

// Links the references named in the payload to a test: each is marked as mapped, its id is added
// to the test's list and its row is redrawn. A target that is not a test, or a payload from
// another process, changes nothing and returns 0.
int ReferencesView::dropOnTree(ScriptItem* target, const QByteArray& payload)
{
    if (!target) {
        logInfo(referencesViewLog, NO_ITEM);
        return 0;
    }
    logInfo(referencesViewLog, DROPPING, target->getId());
    auto* test = dynamic_cast<TestItem*>(target);
    const QList<QByteArray> parts = payload.split(':');
    // Item ids mean something only within the program that made them, so the process id in front
    // must match this one. Text that is no number reads as 0 and fails the comparison.
    if (!test || parts.isEmpty() || parts.front().toLongLong() != QCoreApplication::applicationPid())
        return 0;
    int count = 0;
    ScriptItem& root = *m_document.getScript();
    // Starts at 1, since part 0 is the process id. For "4211:7:12" with item 12 deleted meanwhile,
    // only 7 is linked and the count is 1.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const long id = static_cast<long>(parts[i].toLongLong());
        auto* reference = dynamic_cast<ReferenceItem*>(root.find(id));
        if (!reference)
            continue; // gone from the script since the drag began
        reference->setMapped(true);
        test->getReferences().push_back(static_cast<std::int32_t>(id));
        // The row is looked up by id, as its position may have changed since the drag began.
        for (int row = 0; row < m_list->topLevelItemCount(); ++row)
            if (m_list->getRowId(row) == id)
                m_list->updateItem(row, *reference);
        ++count;
    }
    // The script counts as modified only when something was linked, but the status text and the
    // refresh also come for a count of 0.
    if (count > 0)
        m_saving.setModifiedFlag(true);
    if (m_status)
        m_status(QString::fromStdWString(format(REFERENCES_ADDED, count, test->getTitle())));
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    return count;
}

} // namespace ostrel
