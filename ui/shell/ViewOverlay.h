#pragma once
// The overlay of the main window's browser view for the tree's handlers: a transparent window
// laid over the view on first use (it then follows the view), on which the handlers' painters
// draw through the chart canvas. The window owns it. GUI thread only.

#include "app/tree/BrowserOverlay.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <functional>

namespace ostrel {

class Browser;
class CBrowserView;
class COverlayWnd;

class ViewOverlay : public QObject, public BrowserOverlay {
    Q_OBJECT
public:
    // `view` answers the window's browser view when the overlay is first needed.
    explicit ViewOverlay(std::function<CBrowserView*()> view);
    ~ViewOverlay() override;

    // This overlay when the browser is the window's browser view, else null.
    [[nodiscard]] BrowserOverlay* overlayFor(Browser& browser);

    [[nodiscard]] boost::signals2::connection connectPaint(Painter painter) override;
    void invalidate() override;
    // What the overlay shows now (transparent where nothing is drawn); null before first use.
    [[nodiscard]] QImage render();

protected:
    // The overlay follows the view when the view or its window moves or resizes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The overlay window, made over the view on first use; null without a view.
    COverlayWnd* window();

    std::function<CBrowserView*()> m_view;
    QPointer<CBrowserView> m_target;
    QPointer<COverlayWnd> m_window; // owned by the view's window
    boost::signals2::signal<void(ChartDC&)> m_painters;
    boost::signals2::scoped_connection m_windowPaint;
};

} // namespace ostrel
