#pragma once
// Handlers of the items that act on pages played in a browser: navigations, clicks, download
// handlers, form populators and their form values, the spider. Their nodes have no page of their own yet;
// labels come from the items.

#include "app/tree/ItemHandler.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class BrowserOverlay;
class ChartDC;
class ClickItem;
class DownloadHandlerItem;
class FormPopulator;
class FormValue;
class Navigation;
class SpiderItem;

class NavigationHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::NAVIGATION, .image = 11, .play = PlayCommand::PlayItem
    };
    // The images of navigations to buttons, links and images (others have the description's).
    static constexpr int BUTTONS_IMAGE = 62;
    static constexpr int LINKS_IMAGE = 63;
    static constexpr int IMAGES_IMAGE = 84;
    static constexpr unsigned COMMAND_HIGHLIGHT = 33007;
    static constexpr unsigned COMMAND_COMPLETE_RECORDING = 172;
    // Makes the browser view force the completion of its current browse.
    static constexpr long HINT_FORCE_COMPLETION = 16;
    static constexpr std::wstring_view COMPLETE_RECORDING = L"Complete Recording";
    static constexpr std::wstring_view NO_REFERENCE = L"The Navigation does not have a valid Reference specified.";
    static constexpr std::wstring_view NOT_FOUND = L"No element was located for the Navigation.";
    static constexpr std::wstring_view HOVER_SUFFIX = L" - Hover ";
    static constexpr std::wstring_view INDEX_SUFFIX = L" (index = %d)";
    static constexpr std::wstring_view WAITING_LABEL = L"< Waiting ... >";
    static constexpr std::wstring_view WAITING_COUNT_LABEL = L"< Waiting ... > (%d)";
    static constexpr std::wstring_view PROGRESS_SUFFIX = L" (%d%%)";

    NavigationHandler(HandlerFactory& factory, Navigation& navigation);
    // Highlight Element (the page answers later: the GUI does not wait); Complete Recording.
    bool onCommand(unsigned command) override;
    // By the filter of the selected reference.
    [[nodiscard]] int getImageIndex() override;
    // Made anew on every call: the reference's value, " - Hover " for a hover, the match index;
    // while recording with no reference yet "< Waiting ... >" with the browse's navigations, and
    // while playing it the progress of a download it raised.
    [[nodiscard]] const std::wstring& getLabel() override;
    // Red while the recording fills this navigation in.
    [[nodiscard]] Colour getTextColor() override;
    // "Complete Recording" while the recording fills this navigation in.
    [[nodiscard]] std::optional<MenuEntries> createPopupMenu(const std::vector<long>& multiSelection) override;

private:
    void highlightElement();
    [[nodiscard]] bool isRecordingInto() const;
    [[nodiscard]] std::wstring downloadProgress() const;

    Navigation& m_navigation;
};

class FormPopulatorHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::FORM_POPULATOR, .pageId = 230, .image = 36, .play = PlayCommand::PlayItem
    };
    FormPopulatorHandler(HandlerFactory& factory, FormPopulator& populator);
    // Recapture Values: the values take the fields' values on the target browser's page.
    bool onCommand(unsigned command) override;
    // "Populate Form 'name'", else the form's position counted from 1, else the index as typed
    // (a variable reference).
    void updateLabel() override;
    // A new populator put into the script takes the fields of the page's form at once as its
    // values, and its node opens on them. One that already has values (moved or pasted) keeps
    // them: a capture would replace what the tester set.
    void afterDrop() override;
    // Form values pasted onto the node join the populator's end; anything else is pasted as usual.
    std::vector<ScriptItem*> pasteItems(ItemList items) override;

    static constexpr unsigned COMMAND_RECAPTURE = 32856;
    static constexpr std::wstring_view LABEL_NAMED = L"Populate Form '%s'";
    static constexpr std::wstring_view LABEL_NUMBERED = L"Populate Form %d";
    static constexpr std::wstring_view LABEL_TYPED = L"Populate Form %s";

private:
    FormPopulator& m_populator;
};

class ClickItemHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::CLICK, .pageId = 401, .image = 28, .play = PlayCommand::PlayItem
    };
    static constexpr int CASCADE_IMAGE = 57;
    // The windows of the program a click names.
    static constexpr std::wstring_view MAIN_WINDOW = L"Ostrel";
    static constexpr std::wstring_view BROWSER_WINDOW = L"Ostrel Browser";
    static constexpr std::wstring_view MOVE_LABEL = L"Move to %d x %d";
    static constexpr std::wstring_view DRAG_LABEL = L"Drag from (%d,%d) to (%d,%d)";
    static constexpr std::wstring_view DOUBLE_CLICK_LABEL = L"Double Click at %d x %d";
    static constexpr std::wstring_view RIGHT_CLICK_LABEL = L"Right Click at %d x %d";
    static constexpr std::wstring_view CLICK_LABEL = L"Click at %d x %d";
    static constexpr std::wstring_view WINDOW_SUFFIX = L" in \"%s\"";
    // The pen of the crosshair.
    static constexpr int CROSSHAIR_GREY = 100;

    ClickItemHandler(HandlerFactory& factory, ClickItem& click);
    ~ClickItemHandler() override;
    // A cascading click has an image of its own.
    [[nodiscard]] int getImageIndex() override;
    // What the click does and where; the window unless it is the program's own or its browser.
    void updateLabel() override;
    // While the node is selected, a crosshair marks the click point over the program's browser
    // view (when the click goes to that view).
    void onSelect(bool selected) override;
    // The label, and the crosshair follows the point.
    void onItemModified(long id) override;

private:
    [[nodiscard]] BrowserOverlay* overlay() const;
    void drawCrosshair(ChartDC& canvas) const;

    ClickItem& m_click;
    boost::signals2::scoped_connection m_paintConnection;
};

class DownloadHandlerItemHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::DOWNLOAD_HANDLER, .image = 87 };
    static constexpr std::wstring_view CANCEL_LABEL = L"Cancel Download";
    static constexpr std::wstring_view DOWNLOAD_LABEL = L"Download";
    static constexpr std::wstring_view AND_OPEN = L" and Open";
    static constexpr std::wstring_view AND_LOAD = L" and Load in Browser";

    DownloadHandlerItemHandler(HandlerFactory& factory, DownloadHandlerItem& handler);
    // "Cancel Download", or "Download" and how the file is opened; never the location.
    void updateLabel() override;
    // Below a playable item that raises the prompt (a request, a navigation, a click), never
    // directly in a step, a test or a suite.
    [[nodiscard]] bool acceptsParent(ScriptItem* parent) override;

private:
    DownloadHandlerItem& m_handler;
};

class SpiderItemHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::SPIDER, .pageId = 410, .image = 53, .play = PlayCommand::PlayItem
    };
    static constexpr unsigned COMMAND_DELETE = 17;
    static constexpr unsigned COMMAND_SHOW_PLAN = 32920;
    static constexpr unsigned COMMAND_RESET = 32910;
    static constexpr std::wstring_view IDLE_LABEL = L"Spider Page";
    static constexpr std::wstring_view CRAWLING_LABEL = L"Spidering In Progress...  (%d Remaining)";

    SpiderItemHandler(HandlerFactory& factory, SpiderItem& spider);
    // Delete with undo, Show Plan, Reset.
    bool onCommand(unsigned command) override;
    // "Spider Page", or how many actions of the crawl are still to run: the spider marks itself
    // modified whenever its plan changes, so the node follows the crawl.
    void updateLabel() override;
    // A container: items dropped below the node go into it, pasted items join its end.
    [[nodiscard]] ScriptItem* getDropParent(ScriptItem* /*dropped*/) override { return &getItem(); }
    std::vector<ScriptItem*> pasteItems(ItemList items) override { return appendItems(std::move(items)); }

private:
    SpiderItem& m_spider;
};

// What the spider's property page allows, decided without windows.
namespace spiderpage {
inline constexpr std::wstring_view BLANK_EXCLUSION
    = L"Please enter a non-blank value to be excluded by your Spider Item";
struct Enabled {
    bool modes = true; // "Request Mode" and "Navigation Mode"
    bool filterDuplicates = true;
    bool frameName = false;
};
// The modes and the duplicate filter apply only to links; the frame name only to one frame.
[[nodiscard]] Enabled enabledControls(bool links, int targetType);
// An exclusion may be added unless it is empty or spaces only.
[[nodiscard]] bool isAddableExclusion(std::wstring_view text);
} // namespace spiderpage

// What the spider's plan dialog lists, decided without windows.
namespace spiderplan {
inline constexpr std::wstring_view EXECUTED = L"Executed";
inline constexpr std::wstring_view PENDING = L"Pending";
// One action of the plan as the dialog shows it: its node's text and image, and its state.
struct Row {
    std::wstring label;
    int image = ItemHandler::NO_IMAGE;
    bool executed = false;
};
// The executed actions in the order they ran, then the pending ones; the last row is the action
// the spider executes next.
[[nodiscard]] std::vector<Row> rows(SpiderItem& spider);
// A copy of the spider in its document (new ids, no plan of its own) whose plan is built from the
// page showing now in its target browser: what the spider would do there. The spider's own plan
// stays as it is. The copy is in no script.
[[nodiscard]] std::unique_ptr<SpiderItem> samplePlan(const SpiderItem& spider);
} // namespace spiderplan

class FormValueHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::FORM_VALUE, .image = 37 };
    FormValueHandler(HandlerFactory& factory, FormValue& value);
    // "name=value", "name ~ value" when the name is matched as a regular expression, and
    // " (index=n)" after it for an index above 0.
    void updateLabel() override;
    // Add Linked Variable; Highlight Element (the page answers later: the GUI does not wait).
    bool onCommand(unsigned command) override;

    static constexpr unsigned COMMAND_ADD_LINKED_VARIABLE = 32996;
    static constexpr unsigned COMMAND_HIGHLIGHT = 33054;
    static constexpr std::wstring_view NOT_IN_POPULATOR
        = L"The form value must be a child of a Form Populator for the Highlight function to work";
    static constexpr std::wstring_view NO_FORM_FOUND
        = L"No form could be found matching the form populator on the page";
    static constexpr std::wstring_view ANONYMOUS_FORM
        = L"This form populator works on elements outside of forms.\r\n\r\nUnfortunately, this kind of populator "
          L"isn't currently supported by this function.";
    static constexpr std::wstring_view NOT_RESOLVED
        = L"The form value could not be resolved to an element on the current active page.\r\n\r\nTry making a "
          L"different window active or check the correct page is showing.";

private:
    void highlightElement();

    FormValue& m_value;
};

} // namespace ostrel
