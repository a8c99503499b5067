/*
 * Edits the playing options of one item through a property page. The controls are built and filled
 * from the item when the dialog is initialised, and from then on the edits live in the controls
 * alone. Leaving the page only validates the two numbers, while applying validates them again and
 * then writes everything to the item. The entries of both action lists come from one shared
 * choices object, whose indexes link a combo row to an action.
 */
#include "ui/toolkit/PlayablePropertiesDlg.h"
#include "app/items/http/Request.h"
#include "core/engine/Playable.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/toolkit/PageFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ostrel {

namespace {

constexpr std::wstring_view RECORDING_CAPTION = L"Record responses for this item and its children";

// Rows are added in the order of fillList, so a combo index can be used directly with findEntry
// here and with getSelectedAction on apply.
void fillChoices(QComboBox& combo, const JumpActionChoices& choices, const JumpAction* selected)
{
    for (const std::wstring& entry : choices.fillList())
        combo.addItem(QString::fromStdWString(entry));
    combo.setCurrentIndex(choices.findEntry(selected));
}

} // namespace

// No control exists yet after construction; the field pointers stay null until onInitDialog has
// run.
PlayablePropertiesDlg::PlayablePropertiesDlg(Playable& playable, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Playing"), parent)
    , m_playable(playable)
{
}

PlayablePropertiesDlg::~PlayablePropertiesDlg() = default;

// For these items the quiescence time stays editable even with the wait box unticked. The cast is
// on a pointer, so any other item gives null instead of throwing.
bool PlayablePropertiesDlg::waitsForPageAnyway() const
{
    return dynamic_cast<const Request*>(&m_playable) || m_playable.isKindOf("Navigation");
}

// The order is build, fill, connect. setChecked emits toggled when the state changes, so
// connecting before the fill would mark the page as modified just by opening it. Since no handler
// runs during the fill, updateControls is called once at the end to set the enabled states.
bool PlayablePropertiesDlg::onInitDialog()
{
    auto* timeoutBox = new QGroupBox(QStringLiteral("Timeout"), this);
    m_timeoutEnabled = named(new QCheckBox(QStringLiteral("Enable Timeout after"), timeoutBox), 1154);
    m_timeoutSeconds = named(new QLineEdit(timeoutBox), 1115);
    m_timeoutAction = named(new QComboBox(timeoutBox), 1096);
    auto* timeoutForm = new QFormLayout(timeoutBox);
    timeoutForm->addRow(m_timeoutEnabled, m_timeoutSeconds);
    timeoutForm->addRow(QStringLiteral("seconds"), new QWidget(timeoutBox));
    timeoutForm->addRow(QStringLiteral("Continuation:"), m_timeoutAction);

    auto* errorBox = new QGroupBox(QStringLiteral("Errors"), this);
    m_ignoreErrors = named(new QCheckBox(QStringLiteral("Ignore Errors Containing"), errorBox), 1415);
    m_errorFilter = named(new QLineEdit(errorBox), 1416);
    m_errorAction = named(new QComboBox(errorBox), 1475);
    auto* errorForm = new QFormLayout(errorBox);
    errorForm->addRow(m_ignoreErrors, m_errorFilter);
    errorForm->addRow(QStringLiteral("Action on Error"), m_errorAction);

    auto* optionBox = new QGroupBox(QStringLiteral("Options"), this);
    m_targetWindow = named(new QLineEdit(optionBox), 1098);
    m_waitForPage = named(new QCheckBox(QStringLiteral("Wait for page to load after playing"), optionBox), 1274);
    m_quiescence = named(new QLineEdit(optionBox), 1099);
    m_recordResponses = named(new QCheckBox(QString::fromStdWString(std::wstring(RECORDING_CAPTION)), optionBox), 1299);
    m_recordingDisabledText
        = named(new QLabel(QStringLiteral("Response recording is disabled by a parent"), optionBox), 1301);
    m_recordingDisabledText->hide();
    auto* optionForm = new QFormLayout(optionBox);
    optionForm->addRow(QStringLiteral("Target Window:"), m_targetWindow);
    optionForm->addRow(m_waitForPage);
    optionForm->addRow(QStringLiteral("Quiescence Time (ms):"), m_quiescence);
    optionForm->addRow(m_recordResponses);
    optionForm->addRow(m_recordingDisabledText);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(timeoutBox);
    layout->addWidget(errorBox);
    layout->addWidget(optionBox);
    layout->addStretch(1);

    fillChoices(*m_timeoutAction, m_choices, m_playable.getTimeoutAction());
    fillChoices(*m_errorAction, m_choices, m_playable.getErrorAction());
    m_timeoutEnabled->setChecked(m_playable.getTimeoutEnabled());
    m_timeoutSeconds->setText(QString::number(m_playable.getTimeoutSeconds()));
    m_targetWindow->setText(QString::fromStdWString(m_playable.getTargetWindow()));
    m_waitForPage->setChecked(m_playable.getWaitForPageToLoad());
    m_errorFilter->setText(QString::fromStdWString(m_playable.getErrorFilter()));
    m_ignoreErrors->setChecked(m_playable.getIgnoreErrors());
    m_quiescence->setText(QString::number(m_playable.getQuiescenceTimeMs()));
    // Read once, when the page is built; onApply relies on the same flag. When a parent has
    // recording off, the check box loses its tick and caption and the label beside it gives the
    // reason.
    m_recordingDisabledByParent = !m_playable.isHierarchyRecordEnabled();
    if (m_recordingDisabledByParent) {
        m_recordResponses->setChecked(false);
        m_recordResponses->setEnabled(false);
        m_recordResponses->setText(QString());
        m_recordingDisabledText->show();
    } else {
        m_recordResponses->setChecked(m_playable.getRecordResponses());
    }

    // The first number is the control, the second the string. They need not match: 1154 in the
    // last call is a string id, not the time-out check box that has the same number.
    getToolTips().addWindowTool(1274, 1274);
    getToolTips().addWindowTool(1299, 1149);
    getToolTips().addWindowTool(1099, 1154);

    // These are the boxes that enable or disable other fields. Each passes its own control id to
    // the guard, so a reported failure names the box that was toggled.
    const std::pair<QCheckBox*, int> options[]
        = { { m_timeoutEnabled, 1154 }, { m_waitForPage, 1274 }, { m_ignoreErrors, 1415 } };
    for (const auto& [option, id] : options)
        connect(option, &QCheckBox::toggled, this, guarded(id, [this] { updateControls(); }));
    // Any edit enables the sheet's Apply.
    const auto modified = [this] { setModified(); };
    // textEdited and activated fire only for the user's own input, not for setText or
    // setCurrentIndex. toggled also fires when code changes the tick.
    for (QLineEdit* edit : { m_timeoutSeconds, m_targetWindow, m_quiescence, m_errorFilter })
        connect(edit, &QLineEdit::textEdited, this, modified);
    for (QCheckBox* option : { m_timeoutEnabled, m_waitForPage, m_recordResponses, m_ignoreErrors })
        connect(option, &QCheckBox::toggled, this, modified);
    for (QComboBox* combo : { m_timeoutAction, m_errorAction })
        connect(combo, &QComboBox::activated, this, modified);
    updateControls();
    return true;
}

// Disabling a field only greys it out. Its text stays, and is still validated and written on
// apply.
void PlayablePropertiesDlg::updateControls()
{
    m_timeoutAction->setEnabled(m_timeoutEnabled->isChecked());
    m_timeoutSeconds->setEnabled(m_timeoutEnabled->isChecked());
    m_quiescence->setEnabled(m_waitForPage->isChecked() || waitsForPageAnyway());
    m_errorFilter->setEnabled(m_ignoreErrors->isChecked());
}

// Does nothing before the page is initialised, when the field does not exist. setText emits no
// textEdited, so this call does not itself mark the page as modified.
void PlayablePropertiesDlg::setTargetWindow(const QString& name)
{
    if (m_targetWindow)
        m_targetWindow->setText(name);
}

// Nothing is stored here: the parsed value is discarded and only the result counts. On failure the
// page stays active, with the focus moved to the field that was refused.
bool PlayablePropertiesDlg::onKillActive()
{
    unsigned value = 0;
    if (!readWholeNumber(*m_timeoutSeconds, MAX_TIMEOUT_SECONDS, value)) {
        m_timeoutSeconds->setFocus();
        return false;
    }
    if (!readWholeNumber(*m_quiescence, MAX_QUIESCENCE_MS, value)) {
        m_quiescence->setFocus();
        return false;
    }
    return true;
}

bool PlayablePropertiesDlg::onApply()
{
    // Both numbers are read before the first setter runs, so a bad one leaves the item entirely
    // unchanged. The || stops at the first failure, so the user sees one message and not two.
    unsigned timeout = 0;
    unsigned quiescence = 0;
    if (!readWholeNumber(*m_timeoutSeconds, MAX_TIMEOUT_SECONDS, timeout)
        || !readWholeNumber(*m_quiescence, MAX_QUIESCENCE_MS, quiescence))
        return false;
    // An action is replaced only when another entry was chosen: a fresh object would lose the
    // state the present one carries (a retry action's count).
    const auto applyAction = [this](const QComboBox& combo, JumpAction* present, auto set) {
        // The present action is looked up now and not remembered from when the page opened, so a
        // second Apply compares against what the first one stored.
        if (combo.currentIndex() != m_choices.findEntry(present))
            set(m_choices.getSelectedAction(combo.currentIndex()));
    };
    // The casts to a signed type cannot change the value, as the limits are 10000 and 30000.
    m_playable.setTimeoutSeconds(static_cast<std::int32_t>(timeout));
    m_playable.setTimeoutEnabled(m_timeoutEnabled->isChecked());
    applyAction(*m_timeoutAction, m_playable.getTimeoutAction(),
        [this](std::unique_ptr<JumpAction> action) { m_playable.setTimeoutAction(std::move(action)); });
    m_playable.setTargetWindow(m_targetWindow->text().toStdWString());
    m_playable.setWaitForPageToLoad(m_waitForPage->isChecked());
    // While a parent switches recording off the check shows nothing of the item's own setting,
    // so that setting is kept for when the parent switches recording on again.
    if (!m_recordingDisabledByParent)
        m_playable.setRecordResponses(m_recordResponses->isChecked());
    m_playable.setQuiescenceTimeMs(static_cast<std::int32_t>(quiescence));
    m_playable.setIgnoreErrors(m_ignoreErrors->isChecked());
    m_playable.setErrorFilter(m_errorFilter->text().toStdWString());
    applyAction(*m_errorAction, m_playable.getErrorAction(),
        [this](std::unique_ptr<JumpAction> action) { m_playable.setErrorAction(std::move(action)); });
    // The base class takes its turn last, once the item holds all the new values; a refused number
    // returns earlier and never gets here.
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
