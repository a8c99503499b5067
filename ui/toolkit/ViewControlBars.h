#pragma once
// The docking bars of one main window, by id: creating them, finding views in them, hiding and
// showing them all, taking pages out into new bars, and saving and restoring the whole layout.
// The layout is saved as two settings: "Settings"/"ViewControlBars" (the bars and their pages,
// see ControlBarLayout) and "Main Window"/"Bar State" (the window's dock geometry). Restoring
// first rebuilds every bar and page from the text, then the geometry; a text or geometry that
// cannot be used is logged and leaves no bar behind, so the caller builds the default layout.
// A bar left without pages is removed at once and never saved. GUI thread only.

#include "ui/toolkit/ControlBarLayout.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QMainWindow;
class QWidget;

namespace log4cpp {
class Category;
}
namespace ostrel::settings {
class Settings;
}

namespace ostrel {

class CTabView;
class CViewControlBar;

// Creates views by their class name; unknown names give null. A plug-in view gets its name set
// by the caller.
using ViewFactory = std::function<QWidget*(const std::wstring& className)>;

class ViewControlBars : public QObject {
    Q_OBJECT
public:
    static constexpr std::wstring_view KEY_BARS = L"ViewControlBars";
    static constexpr std::wstring_view KEY_STATE = L"Bar State";
    static constexpr int STATE_VERSION = 1;

    // `frame` owns the bar widgets; the bars are removed from it when this object goes.
    ViewControlBars(QMainWindow& frame, ViewFactory factory);
    ~ViewControlBars() override;

    // A new bar docked in `area`; id 0 takes the next free id. Null when the id is taken or none
    // is free.
    CViewControlBar* createBar(unsigned id, const QString& title, Qt::DockWidgetArea area);
    // A new page of that class in the bar, at the end; null when the factory knows no such class.
    QWidget* addView(CViewControlBar& bar, const std::wstring& className, const QString& title);
    void removeBar(unsigned id);
    void destroyBars();

    [[nodiscard]] CViewControlBar* getBar(unsigned id) const;
    [[nodiscard]] std::vector<unsigned> getIds() const;
    [[nodiscard]] unsigned nextControlBarId() const;

    // Over all bars in id order: the first page of exactly that class / its bar / the first
    // plug-in view of exactly that name.
    [[nodiscard]] QWidget* findView(const std::wstring& className) const;
    [[nodiscard]] CViewControlBar* findBar(const std::wstring& className) const;
    [[nodiscard]] QWidget* findPluginView(const std::wstring& name) const;
    // Activates the page of that class and shows its bar; with toggle, a visible bar whose page
    // was already active is hidden instead. False when no bar has such a page.
    bool showTab(const std::wstring& className, bool toggle);

    enum class Visibility { Hide, Show };
    enum class Force { No, Yes };
    // Hide remembers which bars were visible (and their heights); Show brings back those bars
    // only (every bar with Force::Yes) at those heights.
    void showToolbars(Visibility visibility, Force force = Force::No);

    // Shares the height of a side's column among its visible bars: a bar with a preferred height
    // gets it, the others share the rest evenly (ControlBarLayout::calcApportionedHeight).
    void shareColumn(Qt::DockWidgetArea area);

    // Takes the page out of its tab view into a new bar "Ostrel View", docked right when the point
    // is right of the main window's centre, else left. Null when no bar can be made.
    CViewControlBar* extractPage(CTabView& from, int index, const QPoint& globalPos);

    [[nodiscard]] std::vector<SavedBar> savedBars() const;
    void saveLayout(settings::Settings& settings) const;
    // True when the saved layout was rebuilt; false (no bars, the reason logged) when there is
    // none or it cannot be used.
    bool loadLayout(const settings::Settings& settings);

    static log4cpp::Category& log;

signals:
    // A page of some bar became the selected page.
    void viewActivated(QWidget* view);

private:
    void wire(CViewControlBar& bar);
    void onEmptied(CTabView* view);
    [[nodiscard]] std::vector<CViewControlBar*> barsInOrder() const;

    QMainWindow& m_frame;
    ViewFactory m_factory;
    std::map<unsigned, CViewControlBar*> m_bars; // widgets owned by the frame
    std::map<unsigned, int> m_hiddenBarSizes;
};

} // namespace ostrel
