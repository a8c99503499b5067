#pragma once
// The main window's views and the docking bars that hold them: it makes the pages of the bars
// (from the page table, FramePages) and the lower pane's log views, rebuilds the bars the user
// left at the last close or else the default bars, saves them again, hands the document's view
// updates to the views, and shows and hides the bars for the View menu. The window owns it.
// GUI thread only.

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QMainWindow;
class QSplitter;
class QTabWidget;
class QWidget;

namespace log4cpp {
class Category;
}

namespace ostrel {

class CBrowserView;
class COstrelDoc;
class CScriptTreeView;
class CViewControlBar;
class EditorHost;
class Persistent;
class PlotView;
class Preferences;
class QtPropertySheetHost;
class QtResponseViewHost;
class QtSaveToolHost;
class SummaryView;
class VariableView;
class ViewOverlay;
class ViewControlBars;
namespace settings {
class Settings;
}

class FrameViews {
public:
    struct Services {
        settings::Settings& settings;
        Preferences& preferences;
        log4cpp::Category& log; // the window's category
        // Whether the tree's own popup and key commands may run now (not inside a browser call).
        std::function<bool()> commandGate;
    };

    // The window, document, browser view and editor must outlive it; the views are the window's
    // children. The overlay and the DOM page work over `browserView`; the tree's sources and
    // responses open in `editor`.
    FrameViews(
        QMainWindow& window, COstrelDoc& document, CBrowserView& browserView, EditorHost& editor, Services services);
    FrameViews(const FrameViews&) = delete;
    FrameViews& operator=(const FrameViews&) = delete;
    ~FrameViews();

    // The bars as saved at the last close; the default bars when nothing usable is saved (the
    // reason logged). A page of the table that the saved bars lack joins its own bar.
    void createBars();
    // The tabbed pane under the browser pane with its log views, hidden.
    QTabWidget& createLowerPane(QSplitter& splitter);
    // Writes the bars and their pages, and where they are docked.
    void saveBars();
    // Puts the bars (and the window's tool bars, made after the bars) where the last close left
    // them, once the window is complete.
    void restorePlaces();

    [[nodiscard]] ViewControlBars& bars() { return *m_bars; }
    [[nodiscard]] CScriptTreeView& scriptTree() const;
    [[nodiscard]] SummaryView& summaryView() const;
    [[nodiscard]] PlotView& plotView() const;
    [[nodiscard]] VariableView& variableView() const;
    // The overlay over the browser view the tree's handlers draw on (null before the tree).
    [[nodiscard]] ViewOverlay* overlay() const { return m_overlay.get(); }
    // The view of that class in any bar, or null.
    [[nodiscard]] QWidget* findView(std::wstring_view className) const;

    // A view update of the document, for every view.
    void onUpdate(long hint, Persistent* object);

    // The bar holding the page of that class: shown or hidden (Script Tree, Summary View).
    void toggleBarOf(std::wstring_view className);
    [[nodiscard]] bool isBarOfVisible(std::wstring_view className) const;
    // Toggle Views On / Off: every bar hidden when the tree's or the summary's bar is shown, else
    // those hidden so shown again.
    void toggleAllBars();
    void showAllBars();
    // The page of that class activated and its bar shown (with toggle, a second press while the
    // page is already shown hides the bar); the tree's selection is then scrolled into view.
    void showPage(std::wstring_view className, bool toggle);

    // The tree for a page that works with it, made ahead of its own place in the layout when the
    // page comes first (the layout then puts it where its row says).
    [[nodiscard]] CScriptTreeView& treeForPages();
    // `receiver` gets the document's view updates while `owner` lives.
    void addUpdateReceiver(QObject& owner, std::function<void(long hint, Persistent* object)> receiver);

    // The views the page table makes.
    QWidget* makeScriptTree();
    QWidget* makeSummaryView();
    QWidget* makeVariableView();
    QWidget* makePlotView();

    // The tree goes before the document (its handlers watch the document's items).
    void destroyScriptTree();

private:
    [[nodiscard]] QWidget* makePage(const std::wstring& className);
    void buildDefaultBars();
    void addMissingPages();
    CViewControlBar* barFor(unsigned id);
    void forgetPages();
    void connectViews();

    QMainWindow& m_window;
    CBrowserView& m_browserView;
    EditorHost& m_editor;
    COstrelDoc& m_document;
    Services m_services;
    ViewControlBars* m_bars = nullptr; // a child of the frame
    bool m_loadedSavedBars = false; // the bars are those saved, not the default ones
    std::unique_ptr<QtPropertySheetHost> m_sheets; // the item property sheets the tree opens
    std::unique_ptr<QtSaveToolHost> m_saveTool; // the tree's Save as Tool dialog
    std::unique_ptr<QtResponseViewHost> m_responseView; // the response nodes' editor, viewer and diff
    std::unique_ptr<ViewOverlay> m_overlay; // the marks the tree's handlers draw over the browser view
    // Each page made, by class: a class is made once.
    std::map<std::wstring, QPointer<QWidget>> m_pages;
    QPointer<CScriptTreeView> m_scriptTree;
    QPointer<SummaryView> m_summaryView;
    QPointer<PlotView> m_plotView;
    QPointer<VariableView> m_variableView;
    std::set<QWidget*> m_madeAhead; // made for another page, not yet placed in a bar
    std::vector<std::pair<QPointer<QObject>, std::function<void(long, Persistent*)>>> m_updateReceivers;
};

} // namespace ostrel
