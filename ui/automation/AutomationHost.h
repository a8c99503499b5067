#pragma once
// What the automation object asks of the main window it drives: the window itself (shown,
// hidden, its state set, closed), its document, a script opened as File > Open opens it, Play and
// Play All as the window's commands run them (held back while a browser call is in progress), and
// its docking bars (hidden and shown by "setUIOption"). The main window implements it. GUI thread
// only.

#include <string>

class QMainWindow;

namespace ostrel {

class COstrelDoc;
class ViewControlBars;

class AutomationHost {
public:
    virtual ~AutomationHost() = default;

    [[nodiscard]] virtual QMainWindow& mainWindow() = 0;
    [[nodiscard]] virtual COstrelDoc& document() = 0;
    // Opens a script into the document; false (reported) when it cannot be opened.
    virtual bool openDocument(const std::wstring& path) = 0;
    virtual void play() = 0;
    virtual void playAll() = 0;
    [[nodiscard]] virtual ViewControlBars& bars() = 0;
};

} // namespace ostrel
