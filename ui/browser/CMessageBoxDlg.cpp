/*
 * Shows a message with an icon and two buttons, and ends by itself with a preset answer when the
 * time is up. The time is measured by a clock started in the constructor; the repeating timer only
 * decides when that clock is looked at. Each tick either closes the dialog with the preset answer
 * or rewrites the countdown in the title.
 */
#include "ui/browser/CMessageBoxDlg.h"

#include "base/Text.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

namespace {
constexpr int CONTROL_ICON = 1290;
constexpr int CONTROL_MESSAGE = 1291;
} // namespace

CMessageBoxDlg::CMessageBoxDlg(const std::wstring& message, const std::wstring& caption, std::uint32_t type, int result,
    long seconds, QWidget* parent)
    : QDialog(parent)
    , m_timeoutMs(std::max(0L, seconds) * 1000)
    , m_result(result)
    , m_caption(caption)
{
    m_elapsed.start();
    setObjectName(QString::number(TEMPLATE_ID));
    m_icon = new QLabel(this);
    m_icon->setObjectName(QString::number(CONTROL_ICON));
    const QStyle::StandardPixmap icon = (type & 1u) != 0 ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxWarning;
    m_icon->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
    auto* text = new QLabel(QString::fromStdWString(message), this);
    text->setObjectName(QString::number(CONTROL_MESSAGE));
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The ids go to done() directly because QDialog's own reject() would end with 0, not with
    // RESULT_CANCEL.
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] { done(RESULT_OK); });
    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, [this] { done(RESULT_CANCEL); });
    auto* row = new QHBoxLayout;
    row->addWidget(m_icon);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Wide enough for the title with its countdown.
    resize(std::max(sizeHint().width(), static_cast<int>(12 * caption.size() + 60)), sizeHint().height());
    connect(&m_timer, &QTimer::timeout, this, [this] { onTimer(); });
    m_timer.start(TIMER_MS);
    updateTime();
}

CMessageBoxDlg::~CMessageBoxDlg() = default;

std::wstring CMessageBoxDlg::titleText(const std::wstring& caption, int result, long msLeft)
{
    // Seconds are rounded down: 4700 ms left shows 4, and a negative rest shows 0.
    return format(
        TITLE_TEXT, caption, std::wstring(result == RESULT_CANCEL ? L"Cancel" : L"OK"), std::max(0L, msLeft) / 1000);
}

void CMessageBoxDlg::onTimer()
{
    // Checked only on ticks, so the dialog closes up to about one interval late: with 5 seconds,
    // the tick near 5100 ms is the first above 5000.
    if (m_elapsed.elapsed() > m_timeoutMs) {
        m_timer.stop();
        done(m_result);
        return;
    }
    updateTime();
}

void CMessageBoxDlg::updateTime()
{
    setWindowTitle(QString::fromStdWString(titleText(m_caption, m_result, m_timeoutMs - m_elapsed.elapsed())));
}

void CMessageBoxDlg::closeEvent(QCloseEvent* event)
{
    // Stopped first, so that no later tick ends a dialog the user has closed with the preset
    // answer.
    m_timer.stop();
    QDialog::closeEvent(event);
}

} // namespace ostrel
