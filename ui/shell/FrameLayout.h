#pragma once
// The main window's layout: its placement and its docked views kept in the settings when it closes
// and restored when it is made again, the lower pane of log views under the browser pane, and the
// docked views hidden and shown together. The window owns it. GUI thread only.

#include <QString>

#include <vector>

class QDockWidget;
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
        QDockWidget* treeBar = nullptr;
        QDockWidget* tabBar = nullptr;
    };

    FrameLayout(QMainWindow& window, settings::Settings& settings, log4cpp::Category& log);
    FrameLayout(const FrameLayout&) = delete;
    FrameLayout& operator=(const FrameLayout&) = delete;

    void setViews(const Views& views) { m_views = views; }

    // Window placement and docked views from the settings (defaults when none are saved).
    void restore();
    void save();
    // Whether the window state saved says maximised.
    [[nodiscard]] bool savedMaximized() const;

    // Opens the lower pane (at its height), or closes it unless `keepOpen`; shows the page of that
    // caption when there is one.
    void toggleLowerPane(bool keepOpen, const QString& page);
    // Hides the docked views that are shown (remembering them), or shows those hidden so; all of
    // them with `forceAll`.
    void toggleViews(bool forceAll);

private:
    QMainWindow& m_window;
    settings::Settings& m_settings;
    log4cpp::Category& m_log;
    Views m_views;
    std::vector<QDockWidget*> m_hiddenBars;
};

} // namespace ostrel
