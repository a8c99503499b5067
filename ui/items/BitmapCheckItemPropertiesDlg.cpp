#include "ui/items/BitmapCheckItemPropertiesDlg.h"

#include "app/items/capture/BitmapCheckItem.h"
#include "app/items/capture/WindowCapture.h"
#include "base/Logging.h"
#include "core/browser/Browser.h"
#include "core/model/MiscUtils.h"
#include "core/model/PropertyFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/PageFields.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(BitmapCheckItem, BitmapCheckItemPropertiesDlg)

log4cpp::Category& BitmapCheckItemPropertiesDlg::log = logCategory("BitmapCheckItemPropertiesDlg");

namespace {

constexpr int X_ID = 1335;
constexpr int Y_ID = 1336;
constexpr int R_ID = 1121;
constexpr int G_ID = 1127;
constexpr int B_ID = 1131;
constexpr std::wstring_view FOUND_WINDOW = L"Found window title = %s class = %s";
constexpr std::wstring_view FOUND_BROWSER = L"Found browser window to sample at %d,%d";
constexpr std::wstring_view FOUND_AT_POINT = L"Found window 0x%x at point";
constexpr std::wstring_view GOT_COLOUR = L"Got color reference at point";
constexpr std::wstring_view COLOUR_IS = L"Color reference is %d,%d,%d";

bool isBrowserView(const QWidget& widget) { return widget.inherits("ostrel::CBrowserView"); }

// The first browser view inside the window that is not inside another top-level frame.
QWidget* ownBrowserViewIn(QWidget& window)
{
    for (QWidget* child : window.findChildren<QWidget*>())
        if (isBrowserView(*child) && child->window() == &window)
            return child;
    return nullptr;
}

// The browser view under the point: the view itself or one of its children, or the view of the
// main window or of a popup window the point is in. Every window passed is logged.
QWidget* browserViewAt(QPoint screen)
{
    for (QWidget* widget = QApplication::widgetAt(screen); widget; widget = widget->parentWidget()) {
        logInfo(BitmapCheckItemPropertiesDlg::log, FOUND_WINDOW, widget->windowTitle().toStdWString(),
            std::wstring(QString::fromLatin1(widget->metaObject()->className()).toStdWString()));
        if (isBrowserView(*widget))
            return widget;
        if (widget->inherits("ostrel::CMainFrame") || widget->inherits("ostrel::CPopupFrame"))
            return ownBrowserViewIn(*widget);
    }
    return nullptr;
}

// The colour the screen shows at the point, a window over the view included, where the program's
// windows are on an X11 display. Offscreen (no display: nothing is drawn on a screen to read)
// there is none, and the page's own picture gives the colour instead.
std::optional<screen::Rgb> screenColourAt(QPoint point)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return std::nullopt;
    QScreen* shown = QGuiApplication::screenAt(point);
    if (!shown)
        return std::nullopt;
    const QPoint at = point - shown->geometry().topLeft();
    const QImage image = shown->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
    if (image.isNull())
        return std::nullopt;
    const QColor colour = image.pixelColor(0, 0);
    return screen::Rgb { colour.red(), colour.green(), colour.blue() };
}

// The colour of the page the view shows at the point of the view: the picture the check compares
// against when it plays.
std::optional<screen::Rgb> pageColourAt(Browser& browser, QPoint point)
{
    const std::optional<CaptureResult> picture = WindowCapture::captureWindowRegion(browser, false);
    return picture ? picture->picture.pixel(point.x(), point.y()) : std::nullopt;
}

} // namespace

BitmapCheckItemPropertiesDlg::BitmapCheckItemPropertiesDlg(BitmapCheckItem& item, QWidget* parent)
    : TablePropertyPage(item, PropertyFields::find(BitmapCheckItem::s_runtimeClass), parent)
{
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] { onTimer(); });
}

BitmapCheckItemPropertiesDlg::~BitmapCheckItemPropertiesDlg()
{
    if (m_capturing)
        endCapture();
}

bool BitmapCheckItemPropertiesDlg::onInitDialog()
{
    if (!TablePropertyPage::onInitDialog())
        return false;
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_swatch = named(new QLabel(row), SWATCH_ID);
    m_swatch->setFixedSize(40, 20);
    m_swatch->setAutoFillBackground(true);
    m_swatch->setFrameShape(QFrame::Box);
    rowLayout->addWidget(m_swatch);
    m_capture = named(new QPushButton(QStringLiteral("Capture"), row), CAPTURE_ID);
    rowLayout->addWidget(m_capture);
    rowLayout->addStretch(1);
    // Before the closing stretch of the table's layout.
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->insertWidget(box->count() - 1, row);
    for (const int id : { R_ID, G_ID, B_ID })
        if (QSpinBox* box = spin(id))
            connect(box, &QSpinBox::valueChanged, this, [this] { paintSwatch(); });
    connect(m_capture, &QPushButton::clicked, this, [this] {
        if (!m_capturing)
            startCapture();
    });
    paintSwatch();
    return true;
}

QSpinBox* BitmapCheckItemPropertiesDlg::spin(int id) const { return findChild<QSpinBox*>(idcName(id)); }

void BitmapCheckItemPropertiesDlg::paintSwatch()
{
    QSpinBox* r = spin(R_ID);
    QSpinBox* g = spin(G_ID);
    QSpinBox* b = spin(B_ID);
    if (!m_swatch || !r || !g || !b)
        return;
    QPalette palette = m_swatch->palette();
    palette.setColor(QPalette::Window, QColor(r->value(), g->value(), b->value()));
    m_swatch->setPalette(palette);
}

void BitmapCheckItemPropertiesDlg::startCapture()
{
    // The sheet shrinks out of the tester's way, in place; the application's mouse events come here.
    QWidget* sheet = window();
    m_sheetGeometry = sheet->geometry();
    m_sheetMinimum = sheet->minimumSize();
    sheet->setWindowOpacity(0.0);
    sheet->setMinimumSize(1, 1);
    sheet->resize(1, 1);
    m_capturing = true;
    m_buttonDown = QApplication::mouseButtons().testFlag(Qt::LeftButton);
    QApplication::instance()->installEventFilter(this);
    // The sheet is modal: a click on the program's window would not reach us unless the mouse
    // is ours until the tester has clicked.
    grabMouse(Qt::CrossCursor);
    m_timer.start();
}

void BitmapCheckItemPropertiesDlg::endCapture()
{
    m_capturing = false;
    m_timer.stop();
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    QApplication::instance()->removeEventFilter(this);
    if (QWidget* sheet = window(); sheet && m_sheetGeometry.isValid()) {
        sheet->setMinimumSize(m_sheetMinimum);
        sheet->setWindowOpacity(1.0);
        sheet->setGeometry(m_sheetGeometry);
        m_sheetGeometry = {};
    }
}

void BitmapCheckItemPropertiesDlg::onTimer()
{
    const bool down = QApplication::mouseButtons().testFlag(Qt::LeftButton);
    const bool released = m_buttonDown && !down;
    m_buttonDown = down;
    if (released && m_capturing)
        sampleAt(QCursor::pos());
}

void BitmapCheckItemPropertiesDlg::sampleAt(QPoint screen)
{
    // One sample per capture: the picture is taken in a wait for the page, during which the
    // timer would see the same release again.
    if (!m_capturing)
        return;
    m_capturing = false;
    QWidget* view = browserViewAt(screen);
    auto* browser = dynamic_cast<Browser*>(view);
    if (!view || !browser) {
        endCapture();
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(NO_BROWSER), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return;
    }
    logDebug(log, FOUND_BROWSER, screen.x(), screen.y());
    const QPoint point = view->mapFromGlobal(screen);
    if (QSpinBox* x = spin(X_ID))
        x->setValue(point.x());
    if (QSpinBox* y = spin(Y_ID))
        y->setValue(point.y());
    logDebug(log, FOUND_AT_POINT, static_cast<const void*>(view));
    auto colour = screenColourAt(screen);
    if (!colour)
        colour = pageColourAt(*browser, point);
    if (colour) {
        logDebug(log, GOT_COLOUR);
        logDebug(log, COLOUR_IS, colour->red, colour->green, colour->blue);
        if (QSpinBox* r = spin(R_ID))
            r->setValue(colour->red);
        if (QSpinBox* g = spin(G_ID))
            g->setValue(colour->green);
        if (QSpinBox* b = spin(B_ID))
            b->setValue(colour->blue);
    }
    paintSwatch();
    setModified();
    endCapture();
}

bool BitmapCheckItemPropertiesDlg::eventFilter(QObject* watched, QEvent* event)
{
    // While capturing, the click only shows the point: no window acts on it.
    if (m_capturing && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (event->type() == QEvent::MouseButtonRelease)
                sampleAt(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return TablePropertyPage::eventFilter(watched, event);
}

} // namespace ostrel
