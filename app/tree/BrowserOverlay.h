#pragma once
// The transparent window over a browser view of the program, on which tree handlers draw marks
// above the page (the click item's crosshair) without touching the page. The interactive
// program's tree host offers it for its browser views (DocumentCommandHost::getOverlay); other
// browsers have none. GUI thread only.

#include <boost/signals2/connection.hpp>

#include <functional>

namespace ostrel {

class ChartDC;

class BrowserOverlay {
public:
    // Draws on the overlay; the canvas's device size is the view's size, in the view's pixels.
    using Painter = std::function<void(ChartDC&)>;

    BrowserOverlay() = default;
    BrowserOverlay(const BrowserOverlay&) = delete;
    BrowserOverlay& operator=(const BrowserOverlay&) = delete;
    virtual ~BrowserOverlay() = default;

    // The painter runs on every paint of the overlay until the connection ends.
    [[nodiscard]] virtual boost::signals2::connection connectPaint(Painter painter) = 0;
    // Has the overlay painted again.
    virtual void invalidate() = 0;
};

} // namespace ostrel
