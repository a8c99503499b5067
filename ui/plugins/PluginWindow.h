#pragma once
// What the plug-ins ask of the main window: the window their bars dock in and their buttons and
// keys go to (its menu bar, tool bar and tool list found by name), its docking bars, the Script
// Tree's bar that their views join, and the document whose browsers their helpers reach. The main
// window implements it. GUI thread only.

class QMainWindow;

namespace ostrel {

class CViewControlBar;
class PlayDocument;
class ViewControlBars;

class PluginWindow {
public:
    virtual ~PluginWindow() = default;

    [[nodiscard]] virtual QMainWindow& mainWindow() = 0;
    [[nodiscard]] virtual PlayDocument& playDocument() = 0;
    [[nodiscard]] virtual ViewControlBars& bars() = 0;
    // The bar holding the Script Tree; null when there is none.
    [[nodiscard]] virtual CViewControlBar* scriptTreeBar() = 0;
};

} // namespace ostrel
