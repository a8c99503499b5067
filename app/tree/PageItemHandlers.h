#pragma once
// Handlers of the items that act on pages played in a browser: navigations, clicks, download
// handlers, form populators and their form values, the spider. Their nodes have no page of their own yet;
// labels come from the items.

#include "app/tree/ItemHandler.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class ClickItem;
class DownloadHandlerItem;
class FormPopulator;
class FormValue;
class Navigation;
class SpiderItem;

class NavigationHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::NAVIGATION, .play = PlayCommand::PlayItem };
    NavigationHandler(HandlerFactory& factory, Navigation& navigation);
};

class FormPopulatorHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::FORM_POPULATOR, .pageId = 230, .play = PlayCommand::PlayItem
    };
    FormPopulatorHandler(HandlerFactory& factory, FormPopulator& populator);
    // Recapture Values: the values take the fields' values on the target browser's page.
    bool onCommand(unsigned command) override;

    static constexpr unsigned COMMAND_RECAPTURE = 32856;

private:
    FormPopulator& m_populator;
};

class ClickItemHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::CLICK, .pageId = 401, .play = PlayCommand::PlayItem
    };
    ClickItemHandler(HandlerFactory& factory, ClickItem& click);
};

class DownloadHandlerItemHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::DOWNLOAD_HANDLER };
    DownloadHandlerItemHandler(HandlerFactory& factory, DownloadHandlerItem& handler);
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
    static constexpr Description DESCRIPTION { .menuId = itemmenus::FORM_VALUE };
    FormValueHandler(HandlerFactory& factory, FormValue& value);
    // "name=value".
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
