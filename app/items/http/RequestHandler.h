#pragma once
// The node of a request: its caption (the path alone when the request before it went to the same
// site, else the URL without its query; statistics of the last response when asked for) and its
// state image.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class Request;

class RequestHandler : public ItemHandler {
public:
    enum Image : int {
        IMAGE_REQUEST = 14,
        IMAGE_RECORDING = 16,
        IMAGE_MONITORED = 46,
        IMAGE_MONITORED_PLAYING = 47,
        IMAGE_XHR = 79,
    };
    // The request's menu plays it through a Play command of its own (COMMAND_PLAY below).
    static constexpr Description DESCRIPTION { .menuId = itemmenus::REQUEST, .pageId = 138, .image = IMAGE_REQUEST };
    // A step of many thousand requests shows them without a handler each until they are drawn.
    static constexpr bool NODE_ON_DEMAND = true;
    // Popup commands of the request's menu.
    static constexpr unsigned COMMAND_PLAY = 32784;
    static constexpr unsigned COMMAND_INSERT_STEP = 32798;
    static constexpr unsigned COMMAND_INCREMENT = 32824;
    static constexpr unsigned COMMAND_ASSERTION = 32830;
    static constexpr unsigned COMMAND_VARIABLE_SETTER = 212;
    static constexpr unsigned COMMAND_ADD_PARAMETER = 32835;
    static constexpr unsigned COMMAND_CLEAR_RESPONSES = 32814;
    static constexpr unsigned COMMAND_LOCATE = 32794;
    static constexpr unsigned COMMAND_MONITOR = 32890;
    static constexpr unsigned COMMAND_JSCRIPT = 32815;
    static constexpr std::wstring_view JSCRIPT_NOT_TOP_LEVEL = L"You can only insert JScripts after top level requests";
    // The view hint after the request's responses were removed.
    static constexpr long HINT_RESPONSES_CLEARED = 27;
    static constexpr std::wstring_view NEW_STEP_NAME = L"New Step";
    // The preference that adds response statistics to captions.
    static constexpr std::wstring_view SHOW_STATISTICS = L"Show Statistics In Tree";

    RequestHandler(HandlerFactory& factory, Request& request);

    void onItemSignal(long id) override;
    void updateImage(TreeCtrl& ctrl, TreeNode node) override;
    void refreshAll(TreeCtrl& ctrl) override;
    void createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after) override;
    // The request's own popup commands (RequestCommands.cpp): play it, insert items before or
    // after it, add a parameter, move it and the requests after it into a new step, clear its
    // recorded responses, open or monitor the local source of its page. Every change of the
    // script is undoable.
    bool onCommand(unsigned command) override;
    // The base menu; "Monitor" carries a check mark while the request's source is monitored.
    [[nodiscard]] std::optional<MenuEntries> createPopupMenu(const std::vector<long>& multiSelection) override;
    // The shared payload, with the request's URL (variables expanded) as its plain text when
    // there is one, so that other programs receive the address.
    [[nodiscard]] std::optional<ScriptItemData> createDataSource(const std::vector<long>& multiSelection) override;
    // Parameters pasted onto a request become its last children; anything else goes after it.
    std::vector<ScriptItem*> pasteItems(ItemList items) override;
    void updateLabel() override;
    [[nodiscard]] std::wstring getGraphLegend() override;
    // The request's URL with its variables expanded.
    [[nodiscard]] std::optional<std::wstring> getResponseBaseUrl() override;
    // The request's URL with its variables expanded.
    [[nodiscard]] std::optional<std::wstring> getSourceUrl() override;

    [[nodiscard]] std::wstring computeLabel() const;
    [[nodiscard]] int computeImage() const;

private:
    enum class Place { Before, After };
    // Shows the new item's sheet; on OK it joins the request's parent beside the request with
    // an undo record, on Cancel it is destroyed.
    void insertThroughSheet(std::unique_ptr<ScriptItem> item, Place place);
    void play();
    void insertStep();
    void insertVariableSetter();
    // A new script item after the request; refused with a message for a request that does not
    // play by itself (one recorded below another).
    void insertJScript();
    void addParameter();
    void clearResponses();
    // "Monitor": stops monitoring the request's source, or starts it (ending recording first).
    void toggleMonitoring();

    Request& m_request;
    // The constructor has just made the label: the node made right after it takes it as it is.
    bool m_labelJustMade = false;
};

} // namespace ostrel
