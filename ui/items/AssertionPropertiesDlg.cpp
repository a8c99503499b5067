/*
 * Edits the settings of one assertion through a property page. onInitDialog builds the controls,
 * loads them from the assertion and only then connects the change signals. onKillActive checks the
 * scaling text, and onApply writes the controls back. Values the lists cannot represent, and
 * scaling text that is no number, leave the stored setting untouched. updateControls keeps the
 * dependent fields enabled only while their check box is on.
 */
#include "ui/items/AssertionPropertiesDlg.h"

#include "core/engine/JumpAction.h"
#include "app/items/checks/Assertion.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <optional>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(Assertion, AssertionPropertiesDlg)

namespace {

// The violation actions in the order the list shows them; the item data is the stored value.
const QString ACTIONS[]
    = { QStringLiteral("Alert me"), QStringLiteral("Mark as Failed"), QStringLiteral("Ignore the Failure") };

// Gives the number in the field, or none when the trimmed text is not a whole integer: " 75 "
// gives 75, while "75%" and an empty field give none. The range is not checked here, because
// onApply also accepts numbers outside it when no capture is wanted.
std::optional<int> scalingOf(const QLineEdit& edit)
{
    bool ok = false;
    const int value = edit.text().trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

AssertionPropertiesDlg::AssertionPropertiesDlg(Assertion& assertion, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Assertion Properties"), parent)
    , m_assertion(assertion)
{
}

AssertionPropertiesDlg::~AssertionPropertiesDlg() = default;

bool AssertionPropertiesDlg::onInitDialog()
{
    auto* violated = new QGroupBox(QStringLiteral("When Violated"), this);
    m_action = named(new QComboBox(violated), 1057);
    m_cascade = named(new QCheckBox(QStringLiteral("Cascade to following items"), violated), 1125);
    m_continuation = named(new QComboBox(violated), 1058);
    auto* violatedForm = new QFormLayout(violated);
    violatedForm->addRow(QStringLiteral("Action:"), m_action);
    violatedForm->addRow(m_cascade);
    violatedForm->addRow(QStringLiteral("Continuation:"), m_continuation);
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    m_capture = named(new QCheckBox(QStringLiteral("Capture Screen Shot"), options), 1126);
    m_scaling = named(new QLineEdit(QString::number(m_assertion.getScalingPercent()), options), 1115);
    m_duplicates = named(new QCheckBox(QStringLiteral("Capture duplicate failures"), options), 1298);
    m_scroll = named(new QCheckBox(QStringLiteral("Scroll to capture full window"), options), 1457);
    m_wait = named(new QCheckBox(QStringLiteral("Wait up to "), options), 1299);
    m_waitSeconds = named(new QSpinBox(options), 1459);
    // Must come before setValue below: a spin box clamps to its current range, and the default
    // maximum of 99 would turn a stored 120 into 99.
    m_waitSeconds->setRange(0, MAX_WAIT_SECONDS);
    auto* optionsForm = new QFormLayout(options);
    optionsForm->addRow(m_capture);
    optionsForm->addRow(QStringLiteral("Scale image to (%)"), m_scaling);
    optionsForm->addRow(m_duplicates);
    optionsForm->addRow(m_scroll);
    optionsForm->addRow(m_wait, m_waitSeconds);
    optionsForm->addRow(new QLabel(QStringLiteral("seconds for Assertion to pass"), options));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Assertions are custom checks you can add to ensure that your web "
                                                "site is working properly and alert you if it is not.   "),
        this));
    layout->addWidget(violated);
    layout->addWidget(options);
    layout->addStretch(1);

    for (int i = 0; i < static_cast<int>(std::size(ACTIONS)); ++i)
        m_action->addItem(ACTIONS[i], i);
    // findData gives -1 for a stored value that is not in the list, which leaves the box with no
    // selection; onApply then skips the setter.
    m_action->setCurrentIndex(m_action->findData(m_assertion.getViolationAction()));
    m_cascade->setChecked(m_assertion.getCascadeBehaviour() == 1);
    for (const std::wstring& entry : m_choices.fillList())
        m_continuation->addItem(QString::fromStdWString(entry));
    m_continuation->setCurrentIndex(m_choices.findEntry(m_assertion.getFailureAction()));
    m_capture->setChecked(m_assertion.getCaptureScreenShot());
    m_duplicates->setChecked(m_assertion.getCaptureDuplicates());
    m_scroll->setChecked(m_assertion.getScroll());
    m_wait->setChecked(m_assertion.getWaitToPass());
    m_waitSeconds->setValue(m_assertion.getWaitSeconds());
    static_cast<void>(getToolTips().addWindowTool(1298, 1144));
    // setChecked does not emit clicked, so the enabled states have to be set once by hand after
    // loading.
    updateControls();

    // Connected after loading, because valueChanged of the spin box also fires on setValue and
    // would mark an untouched page as modified.
    connect(m_capture, &QCheckBox::clicked, this, guarded(1126, [this] {
        updateControls();
        setModified();
    }));
    connect(m_wait, &QCheckBox::clicked, this, guarded(1299, [this] {
        updateControls();
        setModified();
    }));
    connect(m_waitSeconds, &QSpinBox::valueChanged, this, [this] { setModified(); });
    // The capture and wait boxes and the seconds field are left out because they have their own
    // connections above.
    markModifiedOnEdit(*this, { m_scaling }, { m_action, m_continuation }, { m_cascade, m_duplicates, m_scroll });
    return true;
}

// Disabling a field does not clear it: its value is kept and onApply still stores it. The
// duplicates box does not depend on the capture box and stays enabled.
void AssertionPropertiesDlg::updateControls()
{
    m_scaling->setEnabled(m_capture->isChecked());
    m_scroll->setEnabled(m_capture->isChecked());
    m_waitSeconds->setEnabled(m_wait->isChecked());
}

bool AssertionPropertiesDlg::onKillActive()
{
    const std::optional<int> scaling = scalingOf(*m_scaling);
    // The range matters only when a capture is wanted; with the box off the field is disabled, and
    // even unreadable text passes. With it on, 1 and 200 are accepted, while 0, 201 and an empty
    // field bring up the warning and a false result.
    if (m_capture->isChecked() && (!scaling || *scaling < 1 || *scaling > 200)) {
        MiscUtils::showMessage(std::wstring(SCALING_RANGE_TEXT), MessageStyle::OK | MessageStyle::ICON_WARNING);
        return false;
    }
    return true;
}

bool AssertionPropertiesDlg::onApply()
{
    if (m_action->currentIndex() >= 0)
        m_assertion.setViolationAction(m_action->currentData().toInt());
    m_assertion.setCascadeBehaviour(m_cascade->isChecked() ? 1 : 0);
    m_assertion.setCaptureScreenShot(m_capture->isChecked());
    // Without a capture any number is kept; text that is no number keeps the stored one.
    if (const std::optional<int> scaling = scalingOf(*m_scaling))
        m_assertion.setScalingPercent(*scaling);
    // An action the list does not know opens with no entry chosen: it stays unless one is chosen.
    const int entry = m_continuation->currentIndex();
    // The chosen entry is compared with the one for the stored action, so an unchanged choice does
    // not overwrite that action with the one built from the list.
    if (entry >= 0 && entry != m_choices.findEntry(m_assertion.getFailureAction()))
        m_assertion.setFailureAction(m_choices.getSelectedAction(entry));
    m_assertion.setCaptureDuplicates(m_duplicates->isChecked());
    m_assertion.setScroll(m_scroll->isChecked());
    m_assertion.setWaitToPass(m_wait->isChecked());
    // Stored even when waiting is off, so the number is still there when the box is ticked again.
    m_assertion.setWaitSeconds(m_waitSeconds->value());
    // The base class runs last, when the assertion already holds all the new values.
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
