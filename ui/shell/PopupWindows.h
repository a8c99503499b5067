#pragma once
// Gives every popup view that a browser view's page opens (and the popups of those) a window of
// its own: a CPopupFrame titled "Ostrel Popup Window", as large as the opener's view and placed
// one cascade step further each time, or where and as large as the page asked (window.open's
// features). The popup owns its frame (CBrowserView::adoptWindow) and its opener owns the popup,
// so this class owns nothing it creates: closing the frame asks the page, and a close that goes
// through closes the popup, which leaves the document's browser list and is deleted with its
// frame on the opener's next tick. GUI thread only.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

namespace ostrel {

class CBrowserView;
class CPopupFrame;

class PopupWindows : public QObject {
    Q_OBJECT
public:
    static constexpr int CASCADE_STEP = 20;
    static constexpr const char* TITLE = "Ostrel Popup Window";

    // The size and position a page asked for, each only where it gave one.
    struct Request {
        std::optional<int> left, top, width, height;
    };
    // The next cascade point after `last` on a desktop of that size: 20 further right and down,
    // back to (20, 20) once it leaves the desktop's top-left quarter.
    [[nodiscard]] static QPoint nextPosition(QPoint last, QSize desktop);
    // The frame's client rectangle: `placed` (the opener's size at the cascade point) with the
    // page's wishes applied. A negative coordinate keeps the placed one; a size below 1 too.
    [[nodiscard]] static QRect apply(const QRect& placed, const Request& request);
    // What Qt reports of the page's wishes (a new window's first geometry request): Chromium fills
    // what the page left out with zeros, which mean "not given" here. `frame` is the reported
    // rectangle.
    [[nodiscard]] static Request fromFeatures(const QRect& frame);

    // Gives a new frame what its host adds to every popup window (its DOM pane, its keys).
    using FrameSetup = std::function<void(CPopupFrame& frame, CBrowserView& popup)>;

    // Watches `view` (which must outlive this object, or go first: the connections end with it).
    explicit PopupWindows(CBrowserView& view, QObject* parent = nullptr);
    PopupWindows(CBrowserView& view, FrameSetup setup, QObject* parent = nullptr);

private:
    void watch(CBrowserView& view);
    void onPopupOpened(CBrowserView& opener, CBrowserView& popup);

    FrameSetup m_setup;
    QPoint m_lastPosition;
};

} // namespace ostrel
