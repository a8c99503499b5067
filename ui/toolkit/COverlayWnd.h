#pragma once
// A transparent window laid exactly over a target widget (the browser view) on which other parts
// draw marks above the page without touching it. Subscribers draw on every paint; pure white is
// the transparent key, so anything drawn white is invisible and every other colour is opaque.
// The window is shaped to the marks (and hidden while there are none), so that it covers nothing
// else of the page even where the display has no compositing manager to blend a translucent
// window: there the rest of it would be opaque black. It lets the mouse through to the page.
// GUI thread only.

#include <QImage>
#include <QWidget>

#include <boost/signals2/signal.hpp>

class QPainter;

namespace ostrel {

class COverlayWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* TITLE = "Ostrel Overlay";

    COverlayWnd();
    ~COverlayWnd() override;

    // Lays the overlay over `target`, owned by the target's window, shown once something is drawn
    // (refresh); false without a target.
    bool create(QWidget& target);
    // Places it over the target's present rectangle again (call when the target moves or resizes).
    void resizeTo(const QWidget& target);
    // Draws again after the subscribers changed: the window takes the shape of what they draw now,
    // and hides when that is nothing.
    void refresh();

    // Fired on every paint (GUI thread), after the surface was cleared to the transparent key.
    boost::signals2::signal<void(QPainter&)> paintSignal;

    // What the overlay shows now: the subscribers' drawing with the key colour made transparent.
    [[nodiscard]] QImage render();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ostrel
