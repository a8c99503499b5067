#pragma once
// The node of a test: its title with the template it extends, the commands that play it, add a
// step to it and read its template again, and the test's own page.

#include "app/tree/ItemHandler.h"

#include <string_view>

namespace ostrel {

class TestItem;

class TestItemHandler : public ItemHandler {
public:
    static constexpr int IMAGE_PLAYING = 77;
    static constexpr unsigned COMMAND_PLAY_WHOLE_TEST = 32969;
    static constexpr unsigned COMMAND_ADD_CHILD_STEP = 32981;
    static constexpr unsigned COMMAND_SAVE_AS_TEMPLATE = 32967;
    static constexpr unsigned COMMAND_EDIT_TEMPLATE = 32974;
    static constexpr unsigned COMMAND_REFRESH_TEMPLATE = 32976;
    static constexpr std::wstring_view NEW_STEP_NAME = L"Step %d";
    static constexpr std::wstring_view TEMPLATE_SAVE_FAILED = L"Unable to save the template to %s: %s";
    static constexpr std::wstring_view TEMPLATE_MISSING = L"The template file %s could not be found";
    // Play goes on from the test into the items after it.
    static constexpr Description DESCRIPTION { .menuId = itemmenus::TEST,
        .pageId = 429,
        .image = 74,
        .playingImage = IMAGE_PLAYING,
        .play = PlayCommand::PlayFromHere };

    TestItemHandler(HandlerFactory& factory, TestItem& test);

    // The folder Save as Template starts in: the templates folder at first, then the folder of
    // the template saved last, for the rest of the program's run. Interface thread only.
    [[nodiscard]] static std::wstring& lastTemplateFolder();

    // The description's image, or the playing one while the engine plays in the test.
    [[nodiscard]] int getImageIndex() override;
    // The base node, opened when the test says so or stands at the top of the script.
    void createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after) override;
    bool onCommand(unsigned command) override;
    // The shared menu; the template commands are greyed out while the test extends none.
    [[nodiscard]] std::optional<MenuEntries> createPopupMenu(const std::vector<long>& multiSelection) override;
    // "title", or "title < template >" without the template's ".oxt".
    void updateLabel() override;
    // Items dropped or pasted below the test's node join the test.
    [[nodiscard]] ScriptItem* getDropParent(ScriptItem* /*dropped*/) override { return &getItem(); }
    // Pasted items join the end of the test.
    std::vector<ScriptItem*> pasteItems(ItemList items) override { return appendItems(std::move(items)); }

private:
    void addChildStep();
    void refreshTemplate();
    // Writes the test as a template file the user chooses in the save dialog and, when the user
    // wants it, makes the test extend the new template (undoable).
    void saveAsTemplate();
    // Opens the test's template file as a document in a new program window.
    void editTemplate();

    TestItem& m_test;
};

} // namespace ostrel
