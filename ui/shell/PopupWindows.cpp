/*
 * Answers each popup that a watched view opens by building a CPopupFrame, placing it on the
 * cascade, showing it and handing it over to the popup. The popup is then watched in turn, so
 * popups of popups take the same path and share one cascade position. The static functions work
 * out rectangles from their arguments alone; the opening path and the handler of later geometry
 * requests call them.
 */
#include "ui/shell/PopupWindows.h"

#include "ui/browser/CBrowserView.h"
#include "ui/shell/CPopupFrame.h"
#include "base/Logging.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace ostrel {

namespace {

log4cpp::Category& popupWindowsLog = logCategory("PopupWindows");

} // namespace

QPoint PopupWindows::nextPosition(QPoint last, QSize desktop)
{
    // On a 1920x1080 desktop the limits are 960 and 540: (520,520) leads to (540,540), which still
    // fits, and the step after that, (560,560), starts again at (20,20).
    QPoint next = last + QPoint(CASCADE_STEP, CASCADE_STEP);
    if (next.x() > desktop.width() / 2 || next.y() > desktop.height() / 2)
        next = QPoint(CASCADE_STEP, CASCADE_STEP);
    return next;
}

QRect PopupWindows::apply(const QRect& placed, const Request& request)
{
    // setWidth and setHeight keep the top-left corner, moveLeft and moveTop keep the size, so no
    // wish disturbs another. 800x600 at (40,40) with width 300 and left 100 becomes 300x600 at
    // (100,40).
    QRect rect = placed;
    if (request.width && *request.width >= 1)
        rect.setWidth(*request.width);
    if (request.height && *request.height >= 1)
        rect.setHeight(*request.height);
    if (request.left && *request.left >= 0)
        rect.moveLeft(*request.left);
    if (request.top && *request.top >= 0)
        rect.moveTop(*request.top);
    return rect;
}

PopupWindows::Request PopupWindows::fromFeatures(const QRect& frame)
{
    // Zero and negative values stay unset: a reported 400x300 at (0,0) yields a width and a height
    // but no position, so apply() leaves the frame where it is.
    Request request;
    if (frame.x() > 0)
        request.left = frame.x();
    if (frame.y() > 0)
        request.top = frame.y();
    if (frame.width() > 0)
        request.width = frame.width();
    if (frame.height() > 0)
        request.height = frame.height();
    return request;
}

PopupWindows::PopupWindows(CBrowserView& view, QObject* parent)
    : PopupWindows(view, {}, parent)
{
}

PopupWindows::PopupWindows(CBrowserView& view, FrameSetup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
{
    // m_lastPosition is still (0,0) here, so the first popup lands at (20,20).
    watch(view);
}

void PopupWindows::watch(CBrowserView& view)
{
    // The opener is also the sender, so the captured pointer is not used after the view has gone.
    connect(&view, &CBrowserView::popupOpened, this, [this, opener = &view](CBrowserView* popup) {
        try {
            onPopupOpened(*opener, *popup);
        } catch (const std::exception& error) {
            // The popup stays a window of its own (its view shows itself without a frame).
            logWarn(popupWindowsLog, L"The popup window could not be given its frame: %s", error.what());
        }
    });
}

void PopupWindows::onPopupOpened(CBrowserView& opener, CBrowserView& popup)
{
    auto frame = std::make_unique<CPopupFrame>();
    frame->setWindowTitle(QString::fromLatin1(TITLE));
    // A popup left open must not keep the program running once its main window has closed.
    frame->setAttribute(Qt::WA_QuitOnClose, false);
    const QScreen* screen = opener.screen() ? opener.screen() : QGuiApplication::primaryScreen();
    const QSize desktop = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    m_lastPosition = nextPosition(m_lastPosition, desktop);
    const QSize size = opener.size().isEmpty() ? QSize(800, 600) : opener.size();
    frame->setView(&popup, [view = &popup] { view->requestClose(); });
    frame->setGeometry(QRect(m_lastPosition, size));
    // A plain pointer for the connections below, because `frame` is moved from before they fire.
    CPopupFrame* shown = frame.get();
    // The page's features arrive as the new page's first geometry request, right after the
    // window was made; later requests (window.resizeTo, moveTo) are applied the same way.
    connect(popup.webView()->page(), &QWebEnginePage::geometryChangeRequested, shown, [shown](const QRect& asked) {
        // Starts from the frame's current geometry, so whatever a later request leaves out stays
        // as it is now.
        const QRect placed = apply(shown->geometry(), fromFeatures(asked));
        logDebug(popupWindowsLog, L"Popup window asked for %d,%d %dx%d: placed at %d,%d %dx%d", asked.x(), asked.y(),
            asked.width(), asked.height(), placed.x(), placed.y(), placed.width(), placed.height());
        shown->setGeometry(placed);
    });
    connect(shown, &CPopupFrame::closed, &popup, [view = &popup] { view->onCloseRequested(); });
    // Runs before show(), so the frame appears with its host's additions in place.
    if (m_setup)
        m_setup(*shown, popup);
    shown->show();
    popup.adoptWindow(std::move(frame));
    watch(popup);
}

} // namespace ostrel
