#pragma once
// A tab control whose pages are views: only the selected page is visible, and selecting a tab
// reports its view as the frame's active view. Each page carries its view class name (the name
// the saved layout and the view factory use). A page dragged off the strip moves to the tab view
// under the cursor, stays when dropped on its own tab view, or is handed to the frame to be
// extracted into a new bar. GUI thread only.

#include "ui/toolkit/ControlBarLayout.h"

#include <QPoint>
#include <QTabWidget>

#include <optional>

namespace log4cpp {
class Category;
}

namespace ostrel {

// Implemented by views that stand for a plug-in: the saved layout keeps the plug-in's name.
class IPluginView {
public:
    virtual ~IPluginView() = default;
    [[nodiscard]] virtual std::wstring getPluginName() const = 0;
    virtual void setPluginName(const std::wstring& name) = 0;
};

inline constexpr std::wstring_view PLUGIN_VIEW_CLASS = L"PluginView";

class CTabView : public QTabWidget {
    Q_OBJECT
public:
    explicit CTabView(QWidget* parent = nullptr);
    ~CTabView() override;

    // Inserts the view (becoming its parent) at `position`, at the end when negative; the first
    // page added is selected. Answers the position, -1 without a view.
    int addPage(const QString& title, QWidget* view, const std::wstring& className, int position = -1);
    // Removes the page; with destroy the view is deleted, else it is handed back without parent.
    // When it was the selected page of several, the next page (the one before for the last) is
    // selected first. False when out of range.
    bool removePage(int index, bool destroy);
    bool activatePage(int index);
    // The first page of that view class; false when none.
    bool activatePage(const std::wstring& className);
    [[nodiscard]] QWidget* findPage(const std::wstring& className) const;
    [[nodiscard]] QWidget* getPage(int index) const { return widget(index); }
    [[nodiscard]] int getPageIndex(QWidget* view) const { return view ? indexOf(view) : -1; }
    [[nodiscard]] int getPageCount() const { return count(); }
    [[nodiscard]] int getActivePage() const { return currentIndex(); }
    [[nodiscard]] std::optional<QString> getPageTitle(int index) const;
    bool setPageTitle(int index, const QString& title);
    // The pages as the saved layout lists them.
    [[nodiscard]] std::vector<SavedPage> savePages() const;

    [[nodiscard]] static std::wstring viewClass(const QWidget* view);

    // What a drop at a global point means.
    enum class DropKind { MoveTo, OwnWindow, Extract };
    struct DropTarget {
        DropKind kind;
        CTabView* target = nullptr; // for MoveTo
        int index = -1; // tab under the cursor in the target, -1 for the end
    };
    [[nodiscard]] DropTarget dropTargetAt(const QPoint& globalPos) const;
    // Drops the selected page at a global point, as the end of a tab drag does.
    void dropSelectedPage(const QPoint& globalPos);
    // Moves a page to `target` at `index` (the end when -1), keeping its title; the target selects
    // it. Dropping on its own strip reorders.
    bool movePage(int index, CTabView& target, int targetIndex);

    static log4cpp::Category& log;

signals:
    // A page became the selected one: the frame makes it its active view.
    void pageActivated(QWidget* view);
    // The user dropped a page outside every tab view: the frame extracts it into a new bar docked
    // on the side of the main window the point lies on.
    void extractRequested(CTabView* from, int index, const QPoint& globalPos);
    // The last page left this view through a move or an extraction.
    void emptied(CTabView* view);

private:
    class DragTabBar;
    void onCurrentChanged(int index);
};

} // namespace ostrel
