/*
 * Builds the address bar from a combo and three picture buttons, and turns typed text into a page
 * load. Enter and the Go click both end in goToAddress, which completes the text, records it
 * through addUrl, announces it with addressEntered and then loads it in the view. Back and Forward
 * bypass that path and call the view directly. Widths come from the pure function layoutFor, which
 * resizeCombo applies at construction, on each resize and before an entered address is recorded.
 * The view may be null, in which case the buttons move nothing but an entered address is still
 * recorded and announced.
 */
#include "ui/browser/BrowserBarDlg.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "ui/toolkit/CUrlCombo.h"
#include "ui/toolkit/SmallControls.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWebEngineView>

#include <algorithm>
#include <cwctype>
#include <regex>

namespace ostrel {

log4cpp::Category& BrowserBarDlg::log = logCategory("BrowserBarDlg");

namespace {

constexpr wchar_t HISTORY_NAME[] = L"Ostrel History";
constexpr int BACK_LEFT = 4;
constexpr int FORWARD_LEFT = 26;

enum class Glyph { Back, Forward, Go };

// One image per button state, side by side, drawn on the key colour that the button leaves
// transparent: an arrow (Back, Forward) or "Go".
QPixmap buttonStrip(Glyph glyph)
{
    const QSize size = CTransparentBitmapButton::IMAGE_SIZE;
    constexpr int STATES = 5;
    QPixmap strip(size.width() * STATES, size.height());
    strip.fill(CTransparentBitmapButton::KEY_COLOUR);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int state = 0; state < STATES; ++state) {
        const bool disabled = state == CTransparentBitmapButton::DISABLED;
        const bool lit = state == CTransparentBitmapButton::HOVER || state == CTransparentBitmapButton::FOCUSED;
        const QColor colour = disabled ? QColor(150, 150, 150) : (lit ? QColor(40, 110, 40) : QColor(30, 80, 30));
        // The pressed picture sits one pixel right and down, which makes the button appear to
        // sink.
        const int shift = state == CTransparentBitmapButton::PRESSED ? 1 : 0;
        const QRectF box(state * size.width() + 3 + shift, 2 + shift, size.width() - 6, size.height() - 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        if (glyph == Glyph::Go) {
            // Text is drawn with the pen, not the brush, so the NoPen set for the arrows would
            // leave "Go" invisible.
            painter.setPen(colour);
            QFont font = painter.font();
            font.setPixelSize(10);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(box, Qt::AlignCenter, QStringLiteral("Go"));
            continue;
        }
        QPainterPath arrow;
        // The arrow is a triangle with its tip at mid-height on one side and its base on the
        // other; Back and Forward differ only in which side has the tip.
        const double tip = glyph == Glyph::Back ? box.left() : box.right();
        const double back = glyph == Glyph::Back ? box.right() : box.left();
        arrow.moveTo(tip, box.center().y());
        arrow.lineTo(back, box.top());
        arrow.lineTo(back, box.bottom());
        arrow.closeSubpath();
        painter.drawPath(arrow);
    }
    return strip;
}

} // namespace

BrowserBarDlg::Layout BrowserBarDlg::layoutFor(int barWidth)
{
    Layout layout;
    // A bar 1000 wide gives min(780, 700) = 700 and Go at 792; one 600 wide gives 380 and 472.
    // Below 220 the width is negative, and resizeCombo clamps it.
    layout.comboWidth = std::min(barWidth - COMBO_MARGIN, MAX_COMBO_WIDTH);
    layout.goX = layout.comboWidth + GO_OFFSET;
    return layout;
}

std::wstring BrowserBarDlg::completeAddress(const std::wstring& typed)
{
    // The slash is required so that a host with a port, such as "host:80", is not taken for a
    // scheme and still gets the prefix. A drive path such as "c:\page" matches and stays as typed.
    static const std::wregex WITH_SCHEME(LR"(^[a-zA-Z]+:[/\\])");
    if (std::regex_search(typed, WITH_SCHEME))
        return typed;
    // The lower-case copy serves only the comparison; the address keeps its typed case.
    std::wstring lower = typed;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    if (lower == L"about:blank")
        return typed;
    return L"http://" + typed;
}

BrowserBarDlg::BrowserBarDlg(QWidget* parent, std::filesystem::path historyBase)
    : QWidget(parent)
    , m_combo(new CUrlCombo(HISTORY_NAME, this, std::move(historyBase)))
    , m_back(new CTransparentBitmapButton(this))
    , m_forward(new CTransparentBitmapButton(this))
    , m_go(new CTransparentBitmapButton(this))
{
    setObjectName(QStringLiteral("BrowserBarDlg"));
    // The dock row's spare width goes to the bar; the combo follows in resizeEvent.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_back->setToolTip(tr("Back"));
    m_forward->setToolTip(tr("Forward"));
    m_go->setToolTip(tr("Go"));
    m_back->move(BACK_LEFT, BUTTON_TOP);
    m_forward->move(FORWARD_LEFT, BUTTON_TOP);
    m_combo->move(COMBO_LEFT, COMBO_TOP);
    loadImages();
    // The view is looked up at each click, so setView may come after construction or change later.
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_view)
            m_view->back();
    });
    connect(m_forward, &QAbstractButton::clicked, this, [this] {
        if (m_view)
            m_view->forward();
    });
    connect(m_go, &QAbstractButton::clicked, this, &BrowserBarDlg::goToAddress);
    // Go is the bar's default button: Enter in the address goes.
    connect(m_combo->lineEdit(), &QLineEdit::returnPressed, this, &BrowserBarDlg::goToAddress);
    // Gives the controls a valid layout before the first resize event arrives.
    resizeCombo(width());
}

BrowserBarDlg::~BrowserBarDlg() = default;

void BrowserBarDlg::loadImages()
{
    // Without images the buttons still work: the failure is only logged.
    if (!m_back->load(buttonStrip(Glyph::Back)))
        logError(log, L"Unable to create back button with images");
    if (!m_forward->load(buttonStrip(Glyph::Forward)))
        logError(log, L"Unable to create forward button with images");
    if (!m_go->load(buttonStrip(Glyph::Go)))
        logError(log, L"Unable to create go button with images");
}

QSize BrowserBarDlg::sizeHint() const { return { COMBO_MARGIN + MAX_COMBO_WIDTH / 2, BAR_HEIGHT }; }

void BrowserBarDlg::setUrl(const std::wstring& url) { m_combo->setEditText(QString::fromStdWString(url)); }

void BrowserBarDlg::addUrl(const std::wstring& url)
{
    m_combo->hidePopup();
    m_combo->addUrl(url);
    const QString text = QString::fromStdWString(url);
    int index = m_combo->findText(text, Qt::MatchExactly);
    if (index < 0)
        index = m_combo->findText(text + QLatin1Char('/'), Qt::MatchExactly);
    // An index of -1 also empties the edit field, so the text has to be put back afterwards, not
    // before.
    m_combo->setCurrentIndex(index);
    if (index < 0)
        m_combo->setEditText(text); // nothing selected, the address stays shown
}

void BrowserBarDlg::loadHistory() { m_combo->load(); }

void BrowserBarDlg::resizeCombo(int width)
{
    if (width < 0) {
        width = this->width();
        logDebug(log, L"retrieved window size from current rect (%d,%d)", width, height());
    }
    const Layout layout = layoutFor(width);
    const int before = m_combo->width();
    logDebug(log, L"Changing combo width from %d to %d due to delta of %d", width, layout.comboWidth,
        layout.comboWidth - before);
    // A bar 200 wide yields -20, held here at 0.
    m_combo->resize(std::max(layout.comboWidth, 0), m_combo->sizeHint().height());
    m_go->move(layout.goX, BUTTON_TOP);
    update();
}

void BrowserBarDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resizeCombo(event->size().width());
}

void BrowserBarDlg::goToAddress()
{
    const QString typed = m_combo->currentText().trimmed();
    if (typed.isEmpty())
        return;
    const std::wstring address = completeAddress(typed.toStdWString());
    resizeCombo(-1);
    try {
        // If this throws, the address is still announced and loaded.
        addUrl(address);
    } catch (const std::exception& error) {
        logWarn(log, L"Error while loading history:  %s", error.what());
    }
    // Directly connected slots finish before the load below starts, so they can prepare for the
    // new page.
    emit addressEntered(QString::fromStdWString(address));
    if (m_view)
        m_view->load(QUrl(QString::fromStdWString(address)));
}

} // namespace ostrel
