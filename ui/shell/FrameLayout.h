#pragma once
// The main window's layout: its placement kept in the settings when it closes and restored when it
// is made again, and the lower pane of log views under the browser pane. (The docking bars keep
// their own layout: FrameViews.) The window owns it. GUI thread only.

#include <QString>

class QMainWindow;
class QSplitter;
class QTabWidget;

namespace log4cpp {
class Category;
}

namespace ostrel {

namespace settings {
class Settings;
}

class FrameLayout {
public:
    // The views it lays out, all the window's children. `settings` and `log` (the window's
    // category) must outlive it.
    struct Views {
        QSplitter* splitter = nullptr; // the browser pane over the lower pane
        QTabWidget* lowerPane = nullptr;
    };

    FrameLayout(QMainWindow& window, settings::Settings& settings, log4cpp::Category& log);
    FrameLayout(const FrameLayout&) = delete;
    FrameLayout& operator=(const FrameLayout&) = delete;

    void setViews(const Views& views) { m_views = views; }

    // Window placement from the settings (the default when none is saved).
    void restore();
    void save();
    // Whether the window state saved says maximised.
    [[nodiscard]] bool savedMaximized() const;

    // Opens the lower pane (at its height), or closes it unless `keepOpen`; shows the page of that
    // caption when there is one.
    void toggleLowerPane(bool keepOpen, const QString& page);

private:
    QMainWindow& m_window;
    settings::Settings& m_settings;
    log4cpp::Category& m_log;
    Views m_views;
};

} // namespace ostrel
