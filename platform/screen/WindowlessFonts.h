#pragma once
// Fonts for a program without windows (the console runner): Qt reads fonts only through a GUI
// application object, so labels on pictures need one. This makes one on Qt's "offscreen"
// platform, which needs no display and reads the system's fonts through fontconfig; Qt's own
// messages then go to the log, not to the console. Make it on the main thread before any thread
// draws, and keep it until no thread draws any more. Pictures may then be labelled from any thread.

#include <memory>

namespace ostrel::screen {

class WindowlessFonts {
public:
    WindowlessFonts(const WindowlessFonts&) = delete;
    WindowlessFonts& operator=(const WindowlessFonts&) = delete;
    ~WindowlessFonts();

    // Null when an application object exists already or Qt's offscreen platform is not
    // installed: pictures are then taken without labels.
    [[nodiscard]] static std::unique_ptr<WindowlessFonts> start();
    // Qt's messages go to the program's log from now on (start does this too).
    static void sendQtMessagesToLog();

private:
    WindowlessFonts();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::screen
