/*
 * Lets the user type or pick a path and copies it into the item only on Apply. The file dialog
 * sits behind one replaceable function shared by all pages of this class, so a replacement stays
 * in force until setFileChooser is called again.
 */
#include "ui/items/ExternalItemPropertiesDlg.h"

#include "core/engine/ExternalItem.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/QtText.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(ExternalItem, ExternalItemPropertiesDlg)

namespace {

QString openToolFile(QWidget& parent, const QString& start)
{
    return QFileDialog::getOpenFileName(&parent, QString(), start, toQString(ExternalItemPropertiesDlg::TOOL_FILTER));
}

// A static inside the function is built on first use, so it does not depend on the order in which
// other statics are initialized. Returning a reference lets setFileChooser overwrite it in place.
ExternalItemPropertiesDlg::FileChooser& chooser()
{
    static ExternalItemPropertiesDlg::FileChooser current = openToolFile;
    return current;
}

} // namespace

void ExternalItemPropertiesDlg::setFileChooser(FileChooser replacement)
{
    chooser() = replacement ? std::move(replacement) : FileChooser(openToolFile);
}

ExternalItemPropertiesDlg::ExternalItemPropertiesDlg(ExternalItem& item, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("External Item"), parent)
    , m_item(item)
{
}

ExternalItemPropertiesDlg::~ExternalItemPropertiesDlg() = default;

bool ExternalItemPropertiesDlg::onInitDialog()
{
    m_location = named(new QLineEdit(QString::fromStdWString(m_item.getSourceLocation()), this), LOCATION_ID);
    auto* browseButton = named(new QPushButton(QStringLiteral("&Browse"), this), BROWSE_ID);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Location:"), this));
    row->addWidget(m_location, 1);
    row->addWidget(browseButton);
    auto* layout = new QVBoxLayout(this);
    auto* introduction = new QLabel(toQString(INTRODUCTION), this);
    introduction->setWordWrap(true);
    layout->addWidget(introduction);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(browseButton, &QPushButton::clicked, this, guarded(BROWSE_ID, [this] { this->browse(); }));
    markModifiedOnEdit(*this, { m_location }, {}, {});
    return true;
}

void ExternalItemPropertiesDlg::browse()
{
    // The dialog starts from the text in the box, which may be an edit that has not been applied
    // yet.
    const QString chosen = chooser()(*this, m_location->text());
    if (chosen.isEmpty())
        return;
    m_location->setText(chosen);
    setModified();
}

// The path is stored exactly as typed; an empty box stores an empty location.
bool ExternalItemPropertiesDlg::onApply()
{
    m_item.setSourceLocation(m_location->text().toStdWString());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
