/*
 * Implements three independent widgets on top of Qt's own. The image button keeps a hover flag
 * from its enter and leave events and, at each paint, picks one cell of its strip from that flag
 * and the button's state. The link label checks its text before handing it to a replaceable
 * opener, for clicks and direct calls alike. The list box remembers the widest line added so far.
 */
#include "ui/toolkit/SmallControls.h"
#include "base/Logging.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace ostrel {

namespace {

log4cpp::Category& buttonLog = logCategory("CTransparentBitmapButton");

} // namespace

CTransparentBitmapButton::CTransparentBitmapButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // Qt then leaves the background alone, so the parent shows through where the strip is masked
    // out.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_Hover);
    setFixedSize(IMAGE_SIZE);
}

bool CTransparentBitmapButton::load(const QPixmap& strip)
{
    // Only room for the first image is required. On false the previous strip stays in use.
    if (strip.width() < IMAGE_SIZE.width() || strip.height() < IMAGE_SIZE.height())
        return false;
    m_strip = strip;
    m_strip.setMask(strip.createMaskFromColor(KEY_COLOUR, Qt::MaskInColor));
    update();
    return true;
}

// The order of the tests is the priority: a disabled button under the mouse still gets HOVER, and
// DISABLED appears only when nothing before it applies.
CTransparentBitmapButton::Image CTransparentBitmapButton::imageFor(bool pressed, bool hover, bool focused, bool enabled)
{
    if (pressed)
        return PRESSED;
    if (hover)
        return HOVER;
    if (focused)
        return FOCUSED;
    if (!enabled)
        return DISABLED;
    return NORMAL;
}

CTransparentBitmapButton::Image CTransparentBitmapButton::currentImage() const
{
    return imageFor(isDown(), m_hover, hasFocus(), isEnabled());
}

void CTransparentBitmapButton::paintEvent(QPaintEvent*)
{
    const Image image = currentImage();
    logDebug(buttonLog, L"Drawing button in state %d", static_cast<int>(image));
    if (m_strip.isNull())
        return;
    QPainter painter(this);
    // The enum value is the cell's position in the strip: HOVER is 4, so its source starts at x =
    // 80. Renumbering Image would need a strip in the new order.
    const QRect source(QPoint(static_cast<int>(image) * IMAGE_SIZE.width(), 0), IMAGE_SIZE);
    painter.drawPixmap(QPoint(0, 0), m_strip, source);
}

void CTransparentBitmapButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CTransparentBitmapButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

CWebLink::CWebLink(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , m_opener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(palette);
    setCursor(Qt::PointingHandCursor);
}

// Text with no scheme is refused, and so is an http text with no host. Surrounding blanks are
// ignored here, so open() trims in the same way before it parses.
bool CWebLink::isOpenable(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool CWebLink::open()
{
    if (!isOpenable(text()))
        return false;
    m_opener(QUrl(text().trimmed(), QUrl::StrictMode));
    return true;
}

void CWebLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the label opens nothing, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
    QLabel::mouseReleaseEvent(event);
}

CHSListBox::CHSListBox(QWidget* parent)
    : QListWidget(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int CHSListBox::addHSString(const QString& text)
{
    addItem(text);
    const int width = fontMetrics().horizontalAdvance(text) + 3 * frameWidth();
    // Only a line wider than all before it gets an explicit size hint. With an extent of 100, a
    // line measuring 98 and a frame width of 1 comes to 101 and becomes the new extent.
    if (width > m_extent) {
        m_extent = width;
        // The view's scroll range follows the widest item; the hint keeps it from shrinking.
        setMinimumWidth(0);
        item(count() - 1)->setSizeHint(QSize(width, fontMetrics().height()));
    }
    return count() - 1;
}

} // namespace ostrel
