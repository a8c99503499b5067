/*
 * Builds the property page of one test and carries its title, template name and reference list
 * between the test and the widgets. Opening goes through TestItemPage::load, which yields plain
 * values that fill the fields; applying gathers the fields into the same kind of values and hands
 * them to TestItemPage::apply. In between, edits live in the widgets, and the rows of the
 * reference list are themselves the pending list of ids. Ids are turned back into items through
 * the test's script whenever a row is added.
 */
#include "ui/items/TestItemPropertiesDlg.h"

#include "core/engine/TestItem.h"
#include "core/model/ReferenceItem.h"
#include "core/model/ScriptDocument.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/CListCtrlEx.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(TestItem, TestItemPropertiesDlg)

namespace {

// Returns null when the test has no document, the document has no script, the id is unknown, or
// the item found under it is not a reference; the cast covers the last two together.
ReferenceItem* findReference(TestItem& test, std::int32_t id)
{
    ScriptDocument* document = test.getDocument();
    ScriptItem* script = document ? document->getScript() : nullptr;
    return script ? dynamic_cast<ReferenceItem*>(script->find(id)) : nullptr;
}
} // namespace

TestItemPropertiesDlg::TestItemPropertiesDlg(TestItem& test, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Test"), parent)
    , m_test(test)
{
}

TestItemPropertiesDlg::~TestItemPropertiesDlg() = default;

bool TestItemPropertiesDlg::onInitDialog()
{
    m_title = named(new QLineEdit(this), TITLE_ID);
    m_templates = named(new QComboBox(this), TEMPLATE_LIST_ID);
    m_templates->setEditable(true);
    // Delete removes the selected rows; the test's references follow on Apply.
    m_references = named(new CListCtrlEx({ L"referenceId", L"type", L"title" }, this), REFERENCE_LIST_ID);
    m_references->setHeaderLabels({ QStringLiteral("Id"), QStringLiteral("Type"), QStringLiteral("Title") });
    connect(m_references, &CListCtrlEx::rowDeleted, this, [this] { setModified(); });
    m_chooser = named(new QComboBox(this), REFERENCE_CHOOSER_ID);
    auto* add = named(new QPushButton(QStringLiteral("Add"), this), ADD_REFERENCE_ID);

    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Title"), m_title);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Select a template (if any) to use for this Test:"), this));
    layout->addWidget(m_templates);
    layout->addWidget(new QLabel(QStringLiteral("References"), this));
    layout->addWidget(m_references, 1);
    auto* chooserRow = new QHBoxLayout();
    chooserRow->addWidget(m_chooser, 1);
    chooserRow->addWidget(add);
    layout->addLayout(chooserRow);

    const TestPageValues values = TestItemPage::load(m_test);
    m_title->setText(QString::fromStdWString(values.title));
    ScriptDocument* document = m_test.getDocument();
    for (const std::wstring& name : TestItemPage::offeredTemplates(document ? document->getPathName() : std::wstring()))
        m_templates->addItem(QString::fromStdWString(name));
    // Adding to an empty combo box selects its first entry, and clearing the selection also clears
    // the edit text. So the selection goes first and the stored name is written after it, which
    // also lets a name that is not among the offered ones show.
    m_templates->setCurrentIndex(-1);
    m_templates->setEditText(QString::fromStdWString(values.templateName));
    if (ScriptItem* script = document ? document->getScript() : nullptr)
        for (ReferenceItem* reference : TestItemPage::scriptReferences(*script))
            m_chooser->addItem(
                QString::fromStdWString(TestItemPage::choiceText(*reference)), QVariant::fromValue(reference->getId()));
    // The stored order becomes the row order. An id that no longer leads to a reference gets no
    // row, and so is not among the ids the next Apply collects.
    for (const std::int32_t id : values.references)
        addReferenceRow(id);

    connect(add, &QPushButton::clicked, this, guarded(ADD_REFERENCE_ID, [this] { addChosenReference(); }));
    // The chooser is left out, since picking there changes nothing until Add is clicked. These
    // signals are connected after the fields are filled, so loading does not mark the page as
    // modified through them.
    markModifiedOnEdit(*this, { m_title }, { m_templates }, {});
    connect(m_templates, &QComboBox::editTextChanged, this, [this] { setModified(); });
    return true;
}

void TestItemPropertiesDlg::addReferenceRow(std::int32_t id)
{
    const ReferenceItem* reference = findReference(m_test, id);
    if (!reference)
        return;
    m_references->addItem(*reference);
}

void TestItemPropertiesDlg::addChosenReference()
{
    // A reference may be listed twice, as the list shows what was added.
    if (m_chooser->currentIndex() < 0)
        return;
    // The item data holds the reference's id, so the choice does not depend on the display text,
    // which two references could share.
    addReferenceRow(static_cast<std::int32_t>(m_chooser->currentData().toLongLong()));
    setModified();
}

bool TestItemPropertiesDlg::onApply()
{
    TestPageValues values;
    values.title = m_title->text().toStdWString();
    values.templateName = m_templates->currentText().toStdWString();
    // Row order is the order handed over, and repeated rows are kept: rows with ids 7, 9 and 7
    // give the list 7, 9, 7.
    for (int i = 0; i < m_references->topLevelItemCount(); ++i)
        values.references.push_back(static_cast<std::int32_t>(m_references->getRowId(i)));
    TestItemPage::apply(m_test, values);
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
