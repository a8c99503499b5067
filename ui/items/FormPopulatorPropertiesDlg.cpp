/*
 * Edits which form a FormPopulator acts on and what it does there, and can also capture a form or
 * try the settings out. The item has no separate flag on this page for how the form is chosen: an
 * empty form name means by index, so loading and applyTo both depend on that rule. applyTo serves
 * Apply with the item itself and Test with a clone, and it may correct the page's own controls on
 * the way. Capture skips applyTo: it locates the form from the text on the page and passes the
 * item on directly.
 */
#include "ui/items/FormPopulatorPropertiesDlg.h"

#include "app/shell/FormRecapture.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Browser.h"
#include "core/browser/FormPopulator.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/QtText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(FormPopulator, FormPopulatorPropertiesDlg)

namespace {
// Limits the spin box only; the text box beside it also takes larger numbers and variable
// references.
constexpr int SPIN_MAX = 100;
} // namespace

FormPopulatorPropertiesDlg::FormPopulatorPropertiesDlg(FormPopulator& populator, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, toQString(CAPTION), parent)
    , m_populator(populator)
{
}

FormPopulatorPropertiesDlg::~FormPopulatorPropertiesDlg() = default;

bool FormPopulatorPropertiesDlg::onInitDialog()
{
    m_byIndex = named(new QRadioButton(QStringLiteral("Specific form by Index"), this), 1142);
    m_byName = named(new QRadioButton(QStringLiteral("Specific form by Name"), this), 1143);
    m_name = named(new QLineEdit(this), 1115);
    m_index = named(new QLineEdit(this), 1098);
    m_spin = named(new QSpinBox(this), 1113);
    m_spin->setRange(1, SPIN_MAX);
    m_submit = named(new QCheckBox(QStringLiteral("Submit Form When Populated"), this), 1109);
    // Qt makes radio buttons exclusive among siblings. Giving Populate and Clear this box as their
    // parent keeps them apart from the index and name pair, which belongs to the page, so each
    // pair has its own choice.
    auto* action = new QGroupBox(this);
    m_populate = named(new QRadioButton(QStringLiteral("Populate"), action), 1093);
    m_clear = named(new QRadioButton(QStringLiteral("Clear"), action), 1094);
    auto* actionLayout = new QHBoxLayout(action);
    actionLayout->addWidget(m_populate);
    actionLayout->addWidget(m_clear);
    m_ignoreHidden = named(new QCheckBox(QStringLiteral("Ignore hidden fields"), this), 1126);
    m_regex = named(new QCheckBox(QStringLiteral(" Use Regex Match"), this), 1134);
    m_capture = named(new QPushButton(QStringLiteral("Capture"), this), 1144);
    m_test = named(new QPushButton(QStringLiteral("T&est"), this), 1141);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_byIndex, 0, 0);
    auto* index = new QHBoxLayout;
    index->addWidget(m_index);
    index->addWidget(m_spin);
    layout->addLayout(index, 0, 1);
    layout->addWidget(m_byName, 1, 0);
    layout->addWidget(m_name, 1, 1);
    layout->addWidget(m_regex, 2, 1);
    layout->addWidget(m_submit, 3, 0, 1, 2);
    layout->addWidget(action, 4, 0, 1, 2);
    layout->addWidget(m_ignoreHidden, 5, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_capture);
    buttons->addWidget(m_test);
    layout->addLayout(buttons, 6, 0, 1, 2);
    layout->setRowStretch(7, 1);

    // The stored index counts from 0; the page counts forms from 1. A variable reference is
    // shown as it is.
    const std::wstring& stored = m_populator.getFormIndex();
    const std::optional<unsigned> number = formcapture::readIndex(stored);
    // A stored "4" is shown as "5", and applyTo subtracts the 1 again.
    m_index->setText(number ? QString::number(*number + 1) : QString::fromStdWString(stored));
    // A stored "149" shows "150" in the text box while the spin box stops at 100. The valueChanged
    // handler is connected further down, so this call cannot replace the 150 with 100.
    if (number)
        m_spin->setValue(static_cast<int>(std::min<unsigned>(*number + 1, SPIN_MAX)));
    (m_populator.getFormName().empty() ? m_byIndex : m_byName)->setChecked(true);
    (m_populator.getActionType() == FormPopulator::ACTION_CLEAR ? m_clear : m_populate)->setChecked(true);
    m_name->setText(QString::fromStdWString(m_populator.getFormName()));
    m_submit->setChecked(m_populator.getSubmit());
    m_ignoreHidden->setChecked(m_populator.getIgnoreHiddenFields());
    m_regex->setChecked(m_populator.getUseRegex());
    updateControls();

    markModifiedOnEdit(*this, { m_name, m_index }, {}, { m_submit, m_ignoreHidden, m_regex });
    for (QRadioButton* radio : { m_byIndex, m_byName })
        connect(radio, &QRadioButton::clicked, this, guarded(radio == m_byIndex ? 1142 : 1143, [this] {
            setModified();
            updateControls();
        }));
    // clicked comes from the user and not from setChecked, so loading the stored action does not
    // count as a change.
    for (QRadioButton* radio : { m_populate, m_clear })
        connect(radio, &QRadioButton::clicked, this, [this] { setModified(); });
    // The link runs from the spin box to the text only, and a step replaces a variable reference
    // with a number. The comparison avoids marking the page as modified when the text already
    // shows that value.
    connect(m_spin, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_index->text() != QString::number(value)) {
            m_index->setText(QString::number(value));
            setModified();
        }
    });
    connect(m_capture, &QPushButton::clicked, this, guarded(1144, [this] { capture(); }));
    connect(m_test, &QPushButton::clicked, this, guarded(1141, [this] { test(); }));
    return true;
}

// The regex option belongs to the name, so it is enabled and disabled with it.
void FormPopulatorPropertiesDlg::updateControls()
{
    const bool byName = m_byName->isChecked();
    m_name->setEnabled(byName);
    m_regex->setEnabled(byName);
    m_index->setEnabled(!byName);
    m_spin->setEnabled(!byName);
}

// The name check comes before the first setter, so a false result leaves the populator untouched.
bool FormPopulatorPropertiesDlg::applyTo(FormPopulator& populator)
{
    // The form goes by its position unless "by Name" is chosen.
    if (!m_byName->isChecked()) {
        // Clearing the name is what selects the form by index, because a stored name would make
        // the page open with "by Name" checked next time.
        m_name->clear();
    } else if (m_name->text().isEmpty()) {
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(NO_FORM_NAME), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return false;
    }
    const std::wstring typed = m_index->text().toStdWString();
    if (const std::optional<unsigned> number = formcapture::readIndex(typed)) {
        // The value is unsigned, so subtracting 1 from 0 would wrap to a huge number. A typed "3"
        // is stored as "2"; a typed "0" is corrected to "1" on the page and stored as "0", the
        // first form.
        if (*number > 0) {
            populator.setFormIndex(std::to_wstring(*number - 1));
        } else {
            m_index->setText(QStringLiteral("1"));
            populator.setFormIndex(std::wstring(L"0"));
        }
    } else {
        populator.setFormIndex(typed); // a variable reference stays
    }
    populator.setFormName(m_name->text().toStdWString());
    populator.setSubmit(m_submit->isChecked());
    populator.setActionType(m_clear->isChecked() ? FormPopulator::ACTION_CLEAR : FormPopulator::ACTION_POPULATE);
    populator.setIgnoreHiddenFields(m_ignoreHidden->isChecked());
    populator.setUseRegex(m_regex->isChecked());
    return true;
}

// When applyTo refuses, the base class is not reached and the item keeps its old values.
bool FormPopulatorPropertiesDlg::onApply()
{
    if (!applyTo(m_populator))
        return false;
    return CBasePropertyPage::onApply();
}

void FormPopulatorPropertiesDlg::capture()
{
    const std::wstring indexText = m_index->text().toStdWString();
    // The name is passed on only when "by Name" is chosen; otherwise it is empty, even if the
    // disabled box still holds text.
    const std::wstring nameText = m_byName->isChecked() ? m_name->text().toStdWString() : std::wstring();
    try {
        Browser* browser = m_populator.getTargetBrowser();
        // Thrown inside the try so that a missing browser ends in the same log entry and message
        // as a capture that fails with this exception type.
        if (!browser)
            throw GenericException(std::wstring(NO_TARGET_BROWSER));
        ScriptDocument* document = m_populator.getDocument();
        // Capturing needs a number now, so variables are expanded first, which applyTo does not
        // do. Without a document the text is read as it stands.
        const std::optional<unsigned> number
            = formcapture::readIndex(document ? document->expandVariables(indexText) : indexText);
        // A typed "3" gives 2; a 0 or text that is no number falls back to 0, the first form.
        const unsigned index = number && *number > 0 ? *number - 1 : 0;
        static_cast<void>(formcapture::captureLocatedForm(m_populator, *browser, index, nameText, KeepValues::No));
    } catch (const GenericException& error) {
        // The user sees one general message, while the reason goes to the log with the index and
        // name as they stand on the page.
        logError(log, CAPTURE_ERROR_LOG, indexText, m_name->text().toStdWString(), error.getMessage());
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(CAPTURE_ERROR), MessageStyle::OK | MessageStyle::ICON_WARNING));
    }
}

void FormPopulatorPropertiesDlg::test()
{
    // A copy filled as the page is set plays against the page; the script stays as it is.
    const std::unique_ptr<ScriptItem> copy = m_populator.clone();
    // `copy` owns the clone and destroys it on return; a clone of another type ends the test.
    // Because applyTo also works on the page, testing can clear the name box or turn a typed "0"
    // into "1".
    auto* populator = dynamic_cast<FormPopulator*>(copy.get());
    if (!populator)
        return;
    static_cast<void>(applyTo(*populator));
    // Its results are no item's of the script.
    populator->setId(0);
    static_cast<void>(populator->execute());
}

} // namespace ostrel
