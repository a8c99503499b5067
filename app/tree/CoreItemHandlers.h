#pragma once
// Nodes of the library's own item types that decide at run time: suites, the containers of
// recorded responses and the responses.

#include "app/tree/ItemHandler.h"

#include <ctime>

namespace ostrel {

class Response;
class ResponsesItem;
class SuiteItem;

class SuiteItemHandler : public ItemHandler {
public:
    static constexpr int IMAGE_PLAYING = 83;
    static constexpr unsigned COMMAND_PLAY_WHOLE_SUITE = 33001;
    static constexpr unsigned COMMAND_ADD_TEST = 33013;
    // A suite's own play only opens it: play starts at the suite and goes on into its tests, as
    // it does from a test.
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::PLAY, .image = 82, .play = PlayCommand::PlayFromHere
    };
    SuiteItemHandler(HandlerFactory& factory, SuiteItem& suite);
    // The description's image, or the playing one while the engine plays in the suite.
    [[nodiscard]] int getImageIndex() override;
    // The label alone: the suite's name is the label already.
    [[nodiscard]] std::wstring getDisplayText() override { return getLabel(); }
    // Menu 4 with the suite's own entries around its "P&lay": "Play Whole Suite" first and
    // "Add Test ..." after the play entries.
    [[nodiscard]] std::optional<MenuEntries> createPopupMenu(const std::vector<long>& multiSelection) override;
    // Play the whole suite from its start and no further, add a test to it.
    bool onCommand(unsigned command) override;
    void updateLabel() override;
    // A container: items dropped below the node go into it, pasted items join its end.
    [[nodiscard]] ScriptItem* getDropParent(ScriptItem* /*dropped*/) override { return &getItem(); }
    std::vector<ScriptItem*> pasteItems(ItemList items) override { return appendItems(std::move(items)); }
    // The suite's own Properties edit its name and documentation: the documentation sheet.
    bool showProperties(ScriptItem* target, WithUndo withUndo) override
    {
        return target ? ItemHandler::showProperties(target, withUndo) : editDocumentation(withUndo);
    }

private:
    SuiteItem& m_suite;
};

class ResponsesItemHandler : public ItemHandler {
public:
    static constexpr int IMAGE_WARNINGS = 68;
    // An empty page: the sheet shows the container's Playing and Documentation pages.
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::RESPONSES, .pageId = 404, .image = PLACEHOLDER_IMAGE
    };
    ResponsesItemHandler(HandlerFactory& factory, ResponsesItem& responses);
    // The description's image, or the warnings image while warnings stand below.
    [[nodiscard]] int getImageIndex() override;
    void updateLabel() override;
    // The node starts without child nodes; they come when it is opened or reconciled.
    void createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after) override;
    // Makes no child nodes while the node of the container's owner exists and is collapsed.
    void syncChildren(ScriptItem* item, TreeCtrl& ctrl, TreeNode node) override;

private:
    // The node of a container with responses but no child nodes yet opens to make them.
    void markResponsesPending(TreeCtrl& ctrl, TreeNode node) const;
    void count(long& responses, long& warnings) const;
    ResponsesItem& m_responses;
};

class ResponseHandler : public ItemHandler {
public:
    static constexpr int IMAGE_ERROR = 26;
    static constexpr int IMAGE_WITH_ERRORS = 44;
    static constexpr int IMAGE_PLAIN = 15;
    static constexpr Description DESCRIPTION { .menuId = itemmenus::RESPONSE, .image = IMAGE_PLAIN };
    ResponseHandler(HandlerFactory& factory, Response& response);
    // The error image, the plain one, or the one of a response with errors below it.
    [[nodiscard]] int getImageIndex() override;
    void updateImage(TreeCtrl& ctrl, TreeNode node) override;
    void refreshAll(TreeCtrl& ctrl) override;
    void createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after) override;
    void updateLabel() override;
    // The caption; `now` decides whether the time stamp shows its year.
    [[nodiscard]] static std::wstring formatCaption(const Response& response, std::time_t now);

    // --- commands (ResponseCommands.cpp) ---
    static constexpr unsigned VIEW_SOURCE = 32810;
    static constexpr unsigned VIEW_IN_BROWSER = 32914;
    static constexpr unsigned VIEW_LOG_SECTION = 32878;
    static constexpr unsigned VIEW_DIFF = 32849;
    static constexpr std::wstring_view NO_DIFF_PROGRAM
        = L"You have not set up a Diff program to use with Ostrel.\r\n\r\nPlease visit Preferences->Programs to "
          L"select your program for displaying diffs.";
    static constexpr std::wstring_view NO_OTHER_RESPONSE = L"Please select another item to diff against";
    static constexpr std::wstring_view DIFF_FAILED = L"Error occurred executing diff operation: \r\n\r\n  %s";

    // Opening the properties of a response shows it in the browser: no sheet (false).
    bool showProperties(ScriptItem* target, WithUndo withUndo) override;
    bool onCommand(unsigned command) override;
    // The shared menu; "View &Diff" only with exactly one other response marked (Ctrl+click),
    // "&View Source" only with none, the log section only when the response has one.
    [[nodiscard]] std::optional<MenuEntries> createPopupMenu(const std::vector<long>& multiSelection) override;
    // Loads the response into the browser, with a base element after the first "<HEAD>" (else
    // "<head>") pointing at the address of the request it answers.
    void showInBrowser();
    // The page with "<BASE href='url'/>" after its first "<HEAD>", else its first "<head>";
    // unchanged without either.
    [[nodiscard]] static std::string insertBaseHref(std::string page, const std::wstring& url);

private:
    void viewDiff();

    Response& m_response;
    // The responses marked when the menu was built: the other side of a diff.
    std::vector<long> m_marked;
};

} // namespace ostrel
