/*
 * Edits the name of one custom tool and, when asked to, its toolbox name and a line with its last
 * change. The constructor only stores the tool and the two switches; onInitDialog builds the
 * fields from them and onApply writes the texts back, so onApply needs onInitDialog to have run. A
 * field that is switched off is not created, and its null pointer is what the later steps test.
 */
#include "ui/items/CustomPropertiesDlg.h"

#include "core/engine/Custom.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/PageFields.h"

#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(Custom, CustomPropertiesDlg)

CustomPropertiesDlg::CustomPropertiesDlg(Custom& custom, QWidget* parent)
    : CustomPropertiesDlg(custom, ToolboxName::Shown, LastUpdated::Hidden, parent)
{
}

CustomPropertiesDlg::CustomPropertiesDlg(
    Custom& custom, ToolboxName toolboxName, LastUpdated lastUpdated, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Custom Item"), parent)
    , m_custom(custom)
    , m_showToolboxName(toolboxName)
    , m_showLastUpdated(lastUpdated)
{
}

CustomPropertiesDlg::~CustomPropertiesDlg() = default;

QString CustomPropertiesDlg::lastUpdatedText(const Custom& custom)
{
    // The stamp counts seconds from the start of 1970 in UTC, so 0 is midnight on 1 January 1970
    // before the shift to local time.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(custom.getModifiedTimeStamp()));
    // The C locale keeps the day and month names in English whatever the user's locale is.
    return QString::fromWCharArray(LAST_UPDATED.data(), static_cast<qsizetype>(LAST_UPDATED.size()))
        + QLocale::c().toString(stamp.toLocalTime(), QStringLiteral("dddd, MMMM dd, yyyy HH:mm"));
}

bool CustomPropertiesDlg::onInitDialog()
{
    m_name = named(new QLineEdit(QString::fromStdWString(m_custom.getName()), this), NAME_ID);
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Name:"), m_name);
    if (m_showToolboxName == ToolboxName::Shown) {
        m_toolboxName = named(new QLineEdit(QString::fromStdWString(m_custom.getToolboxName()), this), TOOLBOX_NAME_ID);
        form->addRow(QStringLiteral("Linked to Toolbox Item:"), m_toolboxName);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    if (m_showLastUpdated == LastUpdated::Shown) {
        m_lastUpdated = named(new QLabel(lastUpdatedText(m_custom), this), LAST_UPDATED_ID);
        layout->addWidget(m_lastUpdated);
    }
    layout->addStretch(1);
    markModifiedOnEdit(*this, { m_name }, {}, {});
    if (m_toolboxName)
        markModifiedOnEdit(*this, { m_toolboxName }, {}, {});
    return true;
}

bool CustomPropertiesDlg::onApply()
{
    const std::wstring name = m_name->text().toStdWString();
    m_custom.setName(name);
    // Without a toolbox field the typed name serves as both: entering Foo stores Foo as name and
    // as toolbox name.
    m_custom.setToolboxName(m_toolboxName ? m_toolboxName->text().toStdWString() : name);
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
