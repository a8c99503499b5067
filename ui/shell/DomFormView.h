#pragma once
// The DOM inspector: the lower pane's "DOM/Script" page. It shows the elements of the inspected
// browser's page as a tree (only the tags chosen in the filter; frames with their own documents
// below their frame elements, and one entry each in the "Frame" box), follows the page (a page
// update rebuilds it once the page may be called), puts a dashed border on the element selected
// in the tree (the element's own border comes back when another is selected), and opens from a
// node's menu the element's computed styles, which can be set on its inline style, and the choice
// of tags shown below that node.
//
// The page is read through the browser's script calls (DomPageReader); a call never starts while
// another browser call is under way. GUI thread only.

#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class DomPageReader;
struct DomPlace;
namespace settings {
class Settings;
}

class CDomFormView : public QWidget {
    Q_OBJECT
public:
    // The browser inspected (null: none yet), and whether a page call may start now.
    using BrowserSource = std::function<Browser*()>;
    using CallGate = std::function<bool()>;

    static constexpr std::wstring_view TOP_WINDOW = L"Top Window";
    static constexpr std::wstring_view TOP_FRAME = L"Top Frame";
    static constexpr std::wstring_view NOT_AVAILABLE = L"Browser DOM not available";
    static constexpr std::wstring_view UNABLE_TO_POPULATE = L"Unable to populate DOM View: %s";
    static constexpr std::wstring_view CSS_PROPERTIES = L"CSS Properties";
    static constexpr std::wstring_view CHOOSE_ELEMENTS = L"Choose Elements ...";
    // The tag-group boxes in their order: Divs, Forms, Links, Tables, Images.
    static constexpr int TOGGLE_COUNT = 5;

    // Adds a Navigation (a click on the element) to the script: "Add to Script > Navigation".
    using NavigationAdder = std::function<void(Browser& browser, const DomPlace& place)>;
    static constexpr std::wstring_view ADD_TO_SCRIPT = L"Add to Script";
    static constexpr std::wstring_view NAVIGATION = L"Navigation";

    // `settings` must outlive the view.
    CDomFormView(settings::Settings& settings, BrowserSource browser, CallGate gate, QWidget* parent = nullptr);
    ~CDomFormView() override;

    // A views update: the page changed (20) rebuilds the tree, now when shown, else when next shown.
    void onViewHint(long hint);
    // Reads the page again into the tree.
    void rebuild();
    // Shows the frame of the "Frame" box's entry (0: the top window) as the tree's root.
    void selectFrame(int index);
    // Reads the tag-group boxes into the filter and rebuilds.
    void applyFilterToggles();
    // The element's computed styles ("CSS Properties") and the tags shown below the node.
    void showStyles(QTreeWidgetItem& item);
    void chooseElements(QTreeWidgetItem& item);
    void setNavigationAdder(NavigationAdder adder) { m_addNavigation = std::move(adder); }
    void addNavigation(QTreeWidgetItem& item);

    [[nodiscard]] QTreeWidget& tree() const { return *m_tree; }
    [[nodiscard]] QComboBox& frameBox() const { return *m_frames; }
    [[nodiscard]] QCheckBox& toggle(int index) const { return *m_toggles.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] const std::set<std::wstring>& filter() const;
    // Where the node's element is; null for a root node.
    [[nodiscard]] const DomPlace* placeOf(const QTreeWidgetItem& item) const;

    static log4cpp::Category& log;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the view keeps of the page: the nodes' elements, the frames, the highlight.
    struct State;

    void scheduleRebuild();
    void clearTree();
    void onSelectionChanged();
    void restoreHighlight();
    void showMenu(const QPoint& at);
    void loadToggles();
    void saveToggles();
    // A reader of the inspected browser's page; null without one.
    [[nodiscard]] std::unique_ptr<DomPageReader> reader() const;

    settings::Settings& m_settings;
    BrowserSource m_browser;
    CallGate m_gate;
    NavigationAdder m_addNavigation;
    QTreeWidget* m_tree = nullptr;
    QComboBox* m_frames = nullptr;
    std::vector<QCheckBox*> m_toggles;
    std::unique_ptr<State> m_state;
    bool m_stale = true;
    bool m_rebuildScheduled = false;
    bool m_building = false;
};

} // namespace ostrel
