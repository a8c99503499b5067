/*
 * Builds a form that shows a command and asks how long to wait before it runs. The constructor
 * splits the proposed minutes into an hours box and a minutes box, and getDelayMinutes joins the
 * two again, so callers deal in total minutes only. Nothing is read back from the command view.
 */
#include "ui/shell/ScheduleDlg.h"

#include "app/items/schedule/ScheduleCommand.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace ostrel {

namespace {

// 366 days, or 8784 hours; with 59 in the other box the longest delay is 527099 minutes.
constexpr int MAX_HOURS = 24 * 366;

} // namespace

ScheduleDlg::ScheduleDlg(
    const std::wstring& name, const std::vector<std::string>& arguments, long long minutes, QWidget* parent)
    : QDialog(parent)
    , m_hours(new QSpinBox(this))
    , m_minutes(new QSpinBox(this))
{
    setObjectName(QStringLiteral("ScheduleDlg"));
    setWindowTitle(QString::fromStdWString(name));
    m_hours->setObjectName(QStringLiteral("Hours"));
    m_hours->setRange(0, MAX_HOURS);
    // The range has to be set first, as a spin box stops at 99 by default and would cut a larger
    // value. A proposal of 135 minutes shows as 2 hours and 15 minutes.
    m_hours->setValue(static_cast<int>(minutes / 60));
    m_minutes->setObjectName(QStringLiteral("Minutes"));
    m_minutes->setRange(0, 59);
    m_minutes->setValue(static_cast<int>(minutes % 60));

    // Shown as the job will run it, each word quoted for the shell.
    std::string command;
    for (const std::string& argument : arguments)
        command += (command.empty() ? "" : " ") + schedule::quoteForShell(argument);
    auto* commandView = new QPlainTextEdit(QString::fromStdString(command), this);
    commandView->setObjectName(QStringLiteral("Command"));
    commandView->setReadOnly(true);

    auto* delay = new QHBoxLayout;
    delay->addWidget(m_hours);
    delay->addWidget(new QLabel(tr("hours"), this));
    delay->addWidget(m_minutes);
    delay->addWidget(new QLabel(tr("minutes from now"), this));
    auto* form = new QFormLayout(this);
    form->addRow(tr("Run once in:"), delay);
    form->addRow(tr("Command:"), commandView);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

long long ScheduleDlg::getDelayMinutes() const
{
    return static_cast<long long>(m_hours->value()) * 60 + m_minutes->value();
}

} // namespace ostrel
