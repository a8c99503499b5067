#pragma once
// The DOM inspector: the lower pane's "DOM/Script" page. It shows the elements of the inspected
// browser's page as a tree (only the tags chosen in the filter; frames with their own documents
// below their frame elements, and one entry each in the "Frame" box), follows the page (a page
// update rebuilds it once the page may be called), puts a dashed border on the element selected
// in the tree (the element's own border comes back when another is selected), and opens from a
// node's menu the element's computed styles, which can be set on its inline style, and the choice
// of tags shown below that node, its source, a script reference to it and (for a form) a form
// populator. Beside the tree: the script console (DomConsole), the colour and position under the
// mouse, and F4 over the page, which selects the element under the mouse in the tree (showing its
// tag when the filter hid it). The element selected or picked gets a small information popup.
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
class QColor;
class QPoint;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;
class DomConsole;
class DomPageReader;
class ElementInfoPopup;
class PagePointerWatch;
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
    static constexpr std::wstring_view FORM_POPULATOR = L"Form Populator";
    static constexpr std::wstring_view FORM = L"Form";
    static constexpr std::wstring_view ADD_FORM_POPULATOR = L"Add Form Populator";
    static constexpr std::wstring_view VIEW_SOURCE = L"View Source";
    static constexpr std::wstring_view GENERATE_REFERENCE = L"Generate JScript Reference";
    static constexpr std::wstring_view NO_REFERENCE
        = L"Ostrel was unable to generate a Javascript reference for this element.";
    static constexpr std::wstring_view REFERENCE_FAILED
        = L"An error occurred while generating the Javascript Reference.\r\n\r\nThis may occur when you are generating "
          L"a reference inside a child frame where the domain\r\nof the child frame is different to that of the "
          L"parent.  In such a case browser security constraints\r\nprevent Javascript references from working "
          L"between frames.";
    static constexpr std::wstring_view REFERENCE_FAILED_LOG
        = L"Failed to generate javascript reference - may be cross domain request?: 0x%x (%s)";
    static constexpr std::wstring_view SCRIPT_WINDOW_WIDTH = L"Script Window Width";
    // Adds a form populator for the form element: "Add to Script > Form Populator".
    using FormPopulatorAdder = std::function<void(Browser& browser, const DomPlace& form)>;
    // Shows text (UTF-8) in the editor as a file with that extension.
    using ContentShower = std::function<void(const std::string& content, const std::wstring& extension)>;
    // The page's widget, under which the mouse is watched (null: none).
    using PageWidget = std::function<QWidget*()>;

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
    void setFormPopulatorAdder(FormPopulatorAdder adder) { m_addFormPopulator = std::move(adder); }
    void addFormPopulator(QTreeWidgetItem& item);
    void setContentShower(ContentShower shower) { m_showContent = std::move(shower); }
    void setPageWidget(PageWidget page);
    // "View Source": the element's markup (without the highlight) in the editor.
    void viewSource(QTreeWidgetItem& item);
    // "Generate JScript Reference": the expression that finds the element, on the clipboard.
    void generateReference(QTreeWidgetItem& item);
    // F4 at that point of the page's widget: the element there is selected in the tree.
    void pickAt(const QPoint& at);
    // Rebuilds from the chosen frame, or the whole page when the top window is shown.
    void refreshTree();

    [[nodiscard]] DomConsole& console() const { return *m_console; }
    [[nodiscard]] ElementInfoPopup& infoPopup() const { return *m_popup; }
    [[nodiscard]] QLineEdit& statusText() const { return *m_status; }
    [[nodiscard]] PagePointerWatch& pointerWatch() const { return *m_watch; }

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
    void showElementPopup(const DomPlace& place);
    void onSampled(const QColor& colour, const QPoint& shown);
    [[nodiscard]] QTreeWidgetItem* itemOf(const DomPlace& place) const;
    [[nodiscard]] bool isForm(const QTreeWidgetItem& item) const;
    QWidget* buildConsole(QWidget* parent);
    void loadToggles();
    void saveToggles();
    // A reader of the inspected browser's page; null without one.
    [[nodiscard]] std::unique_ptr<DomPageReader> reader() const;

    settings::Settings& m_settings;
    BrowserSource m_browser;
    CallGate m_gate;
    NavigationAdder m_addNavigation;
    FormPopulatorAdder m_addFormPopulator;
    ContentShower m_showContent;
    PageWidget m_pageWidget;
    DomConsole* m_console = nullptr;
    ElementInfoPopup* m_popup = nullptr;
    PagePointerWatch* m_watch = nullptr;
    QLabel* m_swatch = nullptr;
    QLineEdit* m_status = nullptr;
    QTreeWidget* m_tree = nullptr;
    QComboBox* m_frames = nullptr;
    std::vector<QCheckBox*> m_toggles;
    std::unique_ptr<State> m_state;
    bool m_stale = true;
    bool m_rebuildScheduled = false;
    bool m_building = false;
};

} // namespace ostrel
