/*
 * Edits a timer's wait through two radio buttons, three text fields and a check box, which are
 * filled from the timer when the page opens and written back on Apply. The chosen radio button
 * decides which fields are enabled, but the disabled ones keep their text and are stored too.
 * Before anything is written, the fixed wait is expanded and parsed, and the user is asked to
 * confirm one that is not a positive number. The timer gets the text as typed, with its variable
 * references, not the parsed number.
 */
#include "ui/items/TimerPropertiesDlg.h"

#include "app/items/checks/Timer.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cwchar>
#include <optional>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(Timer, TimerPropertiesDlg)

namespace {

// The expression's leading decimal number after variables are expanded, as the timer reads it
// when it plays; nothing when it starts with no number.
std::optional<long> leadingNumber(const std::wstring& text)
{
    // The conversion skips leading blanks, takes an optional sign and stops at the first character
    // that is not a digit, so "250 ms" gives 250 and "-5" gives -5. A number too large for a long
    // comes back as the largest long, which still counts as positive.
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    const long number = std::wcstol(begin, &end, 10);
    // An untouched end pointer means that no digits were read. This keeps "abc" or an empty text
    // apart from "0", which is a number and returns 0.
    if (end == begin)
        return std::nullopt;
    return number;
}

} // namespace

TimerPropertiesDlg::TimerPropertiesDlg(Timer& timer, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Timer Properties"), parent)
    , m_timer(timer)
{
}

TimerPropertiesDlg::~TimerPropertiesDlg() = default;

bool TimerPropertiesDlg::onInitDialog()
{
    auto* wait = new QGroupBox(QStringLiteral("Time to Wait (ms)"), this);
    // Both radio buttons have the group box as parent, which makes Qt treat them as exclusive:
    // checking one unchecks the other.
    m_fixed = named(new QRadioButton(QStringLiteral("Fixed"), wait), 1093);
    m_random = named(new QRadioButton(QStringLiteral("Random from "), wait), 1411);
    m_waitMs = named(new QLineEdit(QString::fromStdWString(m_timer.getWaitMs()), wait), 1115);
    m_lowerMs = named(new QLineEdit(QString::fromStdWString(m_timer.getLowerMs()), wait), 1116);
    m_upperMs = named(new QLineEdit(QString::fromStdWString(m_timer.getUpperMs()), wait), 1117);
    auto* grid = new QGridLayout(wait);
    grid->addWidget(m_fixed, 0, 0);
    grid->addWidget(m_waitMs, 0, 1);
    grid->addWidget(m_random, 1, 0);
    grid->addWidget(m_lowerMs, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("to"), wait), 1, 2);
    grid->addWidget(m_upperMs, 1, 3);
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    m_cascade = named(new QCheckBox(QStringLiteral("Cascade delay to following items"), options), 1151);
    (new QVBoxLayout(options))->addWidget(m_cascade);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Use Timer items to cause your script to pause in between playing other items."), this));
    layout->addWidget(wait);
    layout->addWidget(options);
    layout->addWidget(new QLabel(QStringLiteral("Note:  You can add Checks as children of this Timer to wait for "
                                                "specified conditions to become true."),
        this));
    layout->addStretch(1);

    (m_timer.getWaitType() == 1 ? m_random : m_fixed)->setChecked(true);
    // Wait type 1 selects the random kind, and any other value falls back to the fixed one.
    m_cascade->setChecked(m_timer.getCascade());
    // Setting a radio button in code does not emit clicked, so the enabled state has to be brought
    // in line here once before the user touches anything.
    updateControls();
    for (QRadioButton* kind : { m_fixed, m_random })
        connect(kind, &QRadioButton::clicked, this, guarded(kind == m_fixed ? 1093 : 1411, [this] {
            updateControls();
            setModified();
        }));
    markModifiedOnEdit(*this, { m_waitMs, m_lowerMs, m_upperMs }, {}, { m_cascade });
    return true;
}

// Looks at the fixed button alone, because the two buttons exclude each other. It changes just the
// enabled state, so switching to the other kind and back loses no typed text.
void TimerPropertiesDlg::updateControls()
{
    const bool fixed = m_fixed->isChecked();
    m_waitMs->setEnabled(fixed);
    m_lowerMs->setEnabled(!fixed);
    m_upperMs->setEnabled(!fixed);
}

bool TimerPropertiesDlg::onApply()
{
    // The fixed wait is checked whichever kind is chosen: a random timer keeps it for later.
    const std::wstring waitMs = m_waitMs->text().toStdWString();
    ScriptDocument* document = m_timer.getDocument();
    // Without a document there is nothing to expand variables with, so the text is parsed as it
    // stands.
    const std::optional<long> wait = leadingNumber(document ? document->expandVariables(waitMs) : waitMs);
    // A missing number, zero and a negative number all lead to the question. Any answer but OK
    // returns before the first setter, so the timer keeps its old settings as a whole.
    if ((!wait || *wait <= 0)
        && MiscUtils::showMessage(
               std::wstring(NOT_POSITIVE_TEXT), MessageStyle::OK_CANCEL | MessageStyle::ICON_QUESTION)
            != IDOK)
        return false;
    m_timer.setWaitMs(waitMs);
    m_timer.setCascade(m_cascade->isChecked());
    m_timer.setWaitType(m_random->isChecked() ? 1 : 0);
    m_timer.setLowerMs(m_lowerMs->text().toStdWString());
    m_timer.setUpperMs(m_upperMs->text().toStdWString());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
