#pragma once
// Draws charts into pictures for the items that take one (a screen shot of an item's response
// time graph), with the same painting as the Graph pane. The main window installs one for its
// lifetime.

#include "app/items/capture/ChartPictures.h"

namespace ostrel {

class ChartPicturePainter : public ChartPictures {
public:
    [[nodiscard]] screen::Picture render(CGraph& graph, int width, int height) override;
};

} // namespace ostrel
