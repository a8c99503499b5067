/*
 * Asks whether a script is saved with its recorded responses and whether that answer should be
 * remembered. The constructor builds the whole dialog and ties one button to accept() and the
 * other to reject(). Both overrides copy the tick box into m_remember before the base class closes
 * the dialog, so a caller takes the decision from the dialog's result and the tick from
 * getRemember() afterwards.
 */
#include "ui/items/CResponseContentTipDlg.h"

#include "ui/toolkit/PageFields.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ostrel {

namespace {
constexpr int EXPLANATION_WIDTH = 380;
} // namespace

CResponseContentTipDlg::CResponseContentTipDlg(QWidget* parent)
    : QDialog(parent)
    , m_rememberBox(named(new QCheckBox(QStringLiteral("Remember my decision and don't ask me again"), this), 1429))
{
    setWindowTitle(QStringLiteral("Save Response Content?"));
    auto* icon = named(new QLabel(this), 1428);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* with = named(new QPushButton(QStringLiteral("Save with Responses"), this), 1);
    // The button's text is kept as the program always showed it.
    auto* without = named(new QPushButton(QStringLiteral("Save without Reponses"), this), 2);
    // Enter presses this button unless another push button has the focus.
    with->setDefault(true);
    connect(with, &QPushButton::clicked, this, &CResponseContentTipDlg::accept);
    connect(without, &QPushButton::clicked, this, &CResponseContentTipDlg::reject);
    auto* texts = new QVBoxLayout();
    // The explanation wraps: the box keeps about the width of its buttons instead of the screen's.
    auto* explanation = new QLabel(QStringLiteral("Your script contains recorded responses.    Saving response content "
                                                  "with your script may take much more space than saving without it."),
        this);
    explanation->setWordWrap(true);
    explanation->setMinimumWidth(EXPLANATION_WIDTH);
    texts->addWidget(explanation);
    texts->addWidget(new QLabel(QStringLiteral("What would you like to do?"), this));
    texts->addWidget(new QLabel(QStringLiteral("Note:   You can change this setting in Preferences"), this));
    texts->addWidget(m_rememberBox);
    auto* top = new QHBoxLayout();
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(with);
    buttons->addWidget(without);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

CResponseContentTipDlg::~CResponseContentTipDlg() = default;

void CResponseContentTipDlg::accept()
{
    // Read before the base call, because QDialog::accept() emits accepted() and finished(), whose
    // slots may already ask for getRemember().
    m_remember = m_rememberBox->isChecked();
    QDialog::accept();
}

void CResponseContentTipDlg::reject()
{
    // Qt sends Escape and the window's close button here too, so leaving that way gives the same
    // result as the second button, with the tick kept.
    m_remember = m_rememberBox->isChecked();
    QDialog::reject();
}

} // namespace ostrel
