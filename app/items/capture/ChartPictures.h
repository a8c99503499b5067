#pragma once
// Who draws a chart into a picture: the desktop program installs its painter at start-up (the
// charts' canvas lives with the windows). Without one (the console runner, which shows no tree and
// so has no item graphs) no chart can be pictured. Installed and removed on the GUI thread; used
// by whichever thread plays the screen shot.

#include "platform/screen/Picture.h"

namespace ostrel {

class CGraph;

class ChartPictures {
public:
    ChartPictures() = default;
    ChartPictures(const ChartPictures&) = delete;
    ChartPictures& operator=(const ChartPictures&) = delete;
    virtual ~ChartPictures() = default;

    // The chart drawn on white into a picture of that size; a null picture when it cannot be.
    [[nodiscard]] virtual screen::Picture render(CGraph& graph, int width, int height) = 0;

    // The installed painter (not owned; it outlives every caller), or null.
    [[nodiscard]] static ChartPictures* instance();
    static void install(ChartPictures* pictures);
};

} // namespace ostrel
