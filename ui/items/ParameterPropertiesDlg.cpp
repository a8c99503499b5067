/*
 * Edits one request parameter: onInitDialog builds the widgets and fills them from the parameter,
 * and onApply writes them back. A button's position in m_methods is the method number, so the ids,
 * the texts and the stored value share one order. In between, the signals only mark the page
 * modified.
 */
#include "ui/items/ParameterPropertiesDlg.h"

#include "app/items/http/Parameter.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(Parameter, ParameterPropertiesDlg)

namespace {

// Method value -> control id and text.
constexpr std::array<int, 3> METHOD_IDS { 1093, 1094, 1273 };
// Indexed like METHOD_IDS: method 1 is "Send as URL Parameter" with control id 1094.
const std::array<QString, 3> METHOD_TEXTS { QStringLiteral("Automatic"), QStringLiteral("Send as URL Parameter"),
    QStringLiteral("Send as POST data (POST requests only)") };

} // namespace

ParameterPropertiesDlg::ParameterPropertiesDlg(Parameter& parameter, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Parameter Properties"), parent)
    , m_parameter(parameter)
{
}

ParameterPropertiesDlg::~ParameterPropertiesDlg() = default;

bool ParameterPropertiesDlg::onInitDialog()
{
    m_name = named(new QLineEdit(QString::fromStdWString(m_parameter.getName()), this), 1001);
    m_value = named(new QLineEdit(QString::fromStdWString(m_parameter.getValue()), this), 1002);
    auto* method = new QGroupBox(QStringLiteral("Send Method"), this);
    auto* methodLayout = new QVBoxLayout(method);
    for (std::size_t i = 0; i < m_methods.size(); ++i) {
        m_methods[i] = named(new QRadioButton(METHOD_TEXTS[i], method), METHOD_IDS[i]);
        methodLayout->addWidget(m_methods[i]);
        // clicked comes from the user, not from setChecked, so connecting before the stored method
        // is checked below does not mark the page modified.
        connect(m_methods[i], &QRadioButton::clicked, this, [this] { setModified(); });
    }
    m_sendEquals = named(new QCheckBox(QStringLiteral("Always Send Equals Sign?"), this), 1109);
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("Value:"), m_value);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(method);
    layout->addWidget(m_sendEquals);
    layout->addStretch(1);

    // The unsigned cast lets one comparison reject both ends: a negative method becomes a huge
    // number and, like 3 or more, checks no button.
    const auto current = static_cast<std::size_t>(m_parameter.getMethod());
    if (current < m_methods.size())
        m_methods[current]->setChecked(true);
    m_sendEquals->setChecked(m_parameter.isSendEquals());
    // Hooked up after the fields are filled, so that filling them is not taken for an edit.
    markModifiedOnEdit(*this, { m_name, m_value }, {}, { m_sendEquals });
    // The value starts focused and selected, so typing replaces it at once.
    m_value->setFocus();
    m_value->selectAll();
    return true;
}

bool ParameterPropertiesDlg::onApply()
{
    m_parameter.setName(m_name->text().toStdWString());
    m_parameter.setValue(m_value->text().toStdWString());
    m_parameter.setSendEquals(m_sendEquals->isChecked());
    // A stored method the page cannot show (no radio checked) is left as it is.
    for (std::size_t i = 0; i < m_methods.size(); ++i)
        if (m_methods[i]->isChecked())
            m_parameter.setMethod(static_cast<std::int32_t>(i));
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
