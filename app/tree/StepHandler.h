#pragma once
// The node of a step: its label tells repetitions and play progress, its image the step's state
// (recording target, playing, monitored, inherited, disabled); an inherited step (from a test's
// template) shows no children.

#include "app/tree/ItemHandler.h"

#include <string_view>

namespace ostrel {

class Step;

class StepHandler : public ItemHandler {
public:
    static constexpr unsigned INHERITED_MENU_ID = itemmenus::INHERITED_STEP;
    static constexpr Colour DISABLED_GREY = rgb(180, 180, 180);
    // Popup commands of the step's menus ("Play All" is itemcommands::PLAY_ALL).
    static constexpr unsigned COMMAND_STEP_PLAY = 204;
    static constexpr unsigned COMMAND_ADD_TEST = 32983;
    static constexpr unsigned COMMAND_CONVERT_TO_TEST = 32978;
    static constexpr unsigned COMMAND_SIBLING_STEP = 32798;
    static constexpr unsigned COMMAND_CHILD_STEP = 32813;
    static constexpr unsigned COMMAND_ADD_INCREMENT = 301;
    static constexpr unsigned COMMAND_ADD_JSCRIPT = 207;
    static constexpr unsigned COMMAND_MERGE_UP = 32809;
    static constexpr unsigned COMMAND_MONITOR = 32891;
    static constexpr unsigned COMMAND_CLEAR_DEPENDENCIES = 32895;
    static constexpr unsigned COMMAND_DEPENDENCIES = 32922;
    static constexpr unsigned COMMAND_OVERRIDE = 32971;
    static constexpr unsigned COMMAND_RECORD_HERE = 32792;
    static constexpr unsigned COMMAND_ADD_COOKIE_KILLER = 202;
    static constexpr unsigned COMMAND_ADD_ASSERTION = 32825;
    static constexpr unsigned COMMAND_ADD_VARIABLE_SETTER = 300;
    static constexpr unsigned COMMAND_CONVERT_TO_THREAD_ITEM = 32939;
    // Classes of the items the step's menu adds, stored names.
    static constexpr std::string_view COOKIE_KILLER_CLASS = "CookieKiller";
    static constexpr std::string_view ASSERTION_CLASS = "Assertion";
    static constexpr std::string_view VARIABLE_SETTER_CLASS = "VariableSetter";
    static constexpr std::string_view THREAD_ITEM_CLASS = "ThreadItem";
    // The view hint that rebuilds the whole tree.
    static constexpr long HINT_REBUILD = 15;
    static constexpr std::wstring_view NEW_STEP_NAME = L"New Step";
    static constexpr std::wstring_view GRAPH_TITLE = L"Response Times for Step - %s";
    static constexpr std::wstring_view NO_MERGE_TARGET_TEXT
        = L"Cannot merge up because there is no previous step to merge with";
    static constexpr std::wstring_view DEPENDENCIES_CLEARED_TEXT = L"Removed %d dependencies from step %d";
    static constexpr std::wstring_view SOURCES_MISSING_TEXT
        = L"Sources for one or more of the items in this Step could not be located.\r\n\r\nDo you want to manually "
          L"add dependencies?";
    static constexpr std::wstring_view NOTHING_TO_MONITOR_TEXT
        = L"No monitorable items were found for this item.   Add some dependencies\r\nor record some requests to make "
          L"this item monitorable.";
    enum Image : int {
        IMAGE_IDLE = 0,
        IMAGE_RECORDING = 10,
        IMAGE_PLAYING = 12,
        IMAGE_CHILD_PLAYING = 25,
        IMAGE_MONITORED = 48,
        IMAGE_MONITORED_PLAYING = 49,
        IMAGE_DISABLED = 69,
        IMAGE_INHERITED = 75,
        IMAGE_INHERITED_CHILD_PLAYING = 76,
    };
    // The step's own page edits its name and repetition. Its images come from its state
    // (computeImage); its menus play it through a Play command of their own (COMMAND_STEP_PLAY).
    static constexpr Description DESCRIPTION { .menuId = itemmenus::STEP, .pageId = 135, .image = IMAGE_IDLE };

    StepHandler(HandlerFactory& factory, Step& step);

    [[nodiscard]] const std::wstring& getLabel() override;
    void updateImage(TreeCtrl& ctrl, TreeNode node) override;
    void refreshAll(TreeCtrl& ctrl) override;
    void createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after) override;
    // The description's menu, or the short one of an inherited step.
    [[nodiscard]] unsigned getMenuId() override;
    [[nodiscard]] Colour getTextColor() override;
    // The step's own popup commands (adding items, merging, monitoring and dependencies,
    // overriding).
    bool onCommand(unsigned command) override;
    // The base menu; "Monitor" carries a check mark while the step's sources are monitored.
    [[nodiscard]] std::optional<MenuEntries> createPopupMenu(const std::vector<long>& multiSelection) override;
    // Dropped items lead the step's children (or stand before it, above its middle); an
    // inherited step or a tool reference takes nothing into itself.
    std::vector<ScriptItem*> dropItems(TreeCtrl& ctrl, ItemList items, DropPosition position) override;
    // Pasted items join the end of the step, with the same exceptions as a drop.
    std::vector<ScriptItem*> pasteItems(ItemList items) override;
    // A step added from the toolbox becomes the step recording adds to; its sheet opens.
    void onInserted() override;
    // The current step, when deleted, hands over to the script's first step of its own (none
    // when that is the deleted step itself).
    bool deleteItem(TreeCtrl& ctrl, bool withUndo) override;
    // The response times of the step's direct children, titled with the step's name.
    [[nodiscard]] std::shared_ptr<CGraph> getGraph() override;
    // Monitors, for the step, the local file of every request below it that has one and every
    // file the step names as its dependencies; true when some request's file was not found.
    bool monitorDependencies();

    // The state image the step's node shows now.
    [[nodiscard]] int computeImage();

private:
    // StepCommands.cpp
    void addStep(bool asChild);
    // Shows the new item's sheet; on OK the item joins the step with an undo record.
    void addThroughSheet(std::unique_ptr<ScriptItem> item, WithUndo withUndo);
    // A new item of that class appended to the step at once, undoable (no sheet).
    void addDirectly(std::string_view className);
    // StepConversion.cpp
    // A copy of the step, holding a new thread item with the step's content, takes its place.
    void convertToThreadItem();
    // The step becomes the current step and recording starts (again) into it.
    void recordHere();
    // Whether items may go into the step itself.
    [[nodiscard]] bool takesItems() const;
    void mergeUp();
    // A test titled like the step takes the step's place and its children, undoable.
    void convertToTest();
    void clearDependencies();
    void editDependencies();
    // "Monitor": stops monitoring the step, or starts it and tells the user what is missing.
    void toggleMonitoring();
    // Monitors every file the step names as its dependencies.
    void monitorDependencyEntries();
    void overrideInherited();
    void markDocumentModified();

    // The engine plays an item inside the step (not the step itself).
    [[nodiscard]] bool isChildPlaying() const;

    Step& m_step;
};

} // namespace ostrel
