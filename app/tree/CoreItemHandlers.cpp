/*
 * Gives suites, response containers and single responses their labels, pictures and menu entries
 * in the tree. Labels are stored by updateLabel, while pictures are worked out from the model
 * whenever getImageIndex is called. Containers and responses both walk the items below them, one
 * to count and one to look for errors. A container under a collapsed owner is only marked as
 * having children, which spares building nodes nobody sees.
 */
#include "app/tree/CoreItemHandlers.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "core/browser/Response.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/SuiteItem.h"
#include "core/engine/PlayDocument.h"
#include "base/Text.h"

#include <functional>

namespace ostrel {

OSTREL_REGISTER_HANDLER(SuiteItem, SuiteItemHandler)
OSTREL_REGISTER_HANDLER(ResponsesItem, ResponsesItemHandler)
OSTREL_REGISTER_HANDLER(Response, ResponseHandler)

namespace {
// Visits every descendant in pre-order, but not the item itself. The visitor cannot stop the walk.
void visitBelow(const ScriptItem& item, const std::function<void(const ScriptItem&)>& visit)
{
    for (const auto& child : item.getSubItems()) {
        visit(*child);
        visitBelow(*child, visit);
    }
}

// "%#H:%M:%S %d %b" (the hour without a leading zero), with " %Y" unless it is this year.
std::wstring formatTimeStamp(std::time_t stamp, std::time_t now)
{
    // An unset stamp (0) is in 1969 only west of Greenwich: elsewhere it would show 1 Jan 1970.
    if (stamp <= 0)
        return {};
    std::tm when {};
    std::tm today {};
    // A failed conversion or a local year of 1969 gives an empty text, which the caption then
    // shows as an empty last field.
    if (!localtime_r(&stamp, &when) || !localtime_r(&now, &today) || when.tm_year + 1900 == 1969)
        return {};
    char buffer[64];
    // The layouts begin at the colon because the hour is put in front separately, without padding:
    // 9:05:07 on 3 March gives "9:05:07 03 Mar" in the same year, with the month name from the
    // locale.
    const char* layout = when.tm_year == today.tm_year ? ":%M:%S %d %b" : ":%M:%S %d %b %Y";
    // strftime returns 0 when the text does not fit the buffer, whose content is then unspecified.
    if (std::strftime(buffer, sizeof buffer, layout, &when) == 0)
        return {};
    return std::to_wstring(when.tm_hour) + fromUtf8(buffer);
}
} // namespace

SuiteItemHandler::SuiteItemHandler(HandlerFactory& factory, SuiteItem& suite)
    : ItemHandler(factory, suite, DESCRIPTION)
    , m_suite(suite)
{
    updateLabel();
}

int SuiteItemHandler::getImageIndex()
{
    // The playing picture needs an engine that is not recording, and a current item that is the
    // suite itself or finds the suite's id through findUp.
    const ScriptEngine* engine = getScriptEngine();
    if (!engine || engine->isRecording())
        return DESCRIPTION.image;
    const Playable* playing = engine->getCurrentPlayingItem();
    return playing && (playing == &m_suite || playing->findUp(m_suite.getId())) ? IMAGE_PLAYING : DESCRIPTION.image;
}

std::optional<MenuEntries> SuiteItemHandler::createPopupMenu(const std::vector<long>& multiSelection)
{
    std::optional<MenuEntries> menu = ItemHandler::createPopupMenu(multiSelection);
    // Menu 4 is also the plain play menu of other nodes: the suite adds its entries here. A
    // collapsed tool reference keeps its short menu.
    if (!menu || menu->size() < 2 || menu->front().id != COMMAND_PLAY
        || (*menu)[1].id != itemcommands::SET_PLAY_POSITION)
        return menu;
    // Swaps the first two entries and then inserts around them: [Play, Set Position, ...] ends as
    // [Play Whole Suite, Set Position, Play, separator, Add Test, ...]. The fixed offsets 3 and 4
    // rely on the order tested above.
    const MenuEntry setPosition = (*menu)[1];
    (*menu)[1] = (*menu)[0];
    (*menu)[0] = setPosition;
    menu->insert(menu->begin(), MenuEntry::command(COMMAND_PLAY_WHOLE_SUITE, L"Play Whole Suite"));
    menu->insert(menu->begin() + 3, MenuEntry::separator());
    menu->insert(menu->begin() + 4, MenuEntry::command(COMMAND_ADD_TEST, L"Add Test ..."));
    return menu;
}

bool SuiteItemHandler::onCommand(unsigned command)
{
    switch (command) {
    case COMMAND_PLAY_WHOLE_SUITE:
        playFromHere(getItemId());
        return true;
    case COMMAND_ADD_TEST:
        addNewTest(m_suite);
        return true;
    default:
        return ItemHandler::onCommand(command);
    }
}

void SuiteItemHandler::updateLabel()
{
    m_label = m_suite.getItemName().empty() ? std::wstring(L"Test Suite") : m_suite.getItemName();
}

ResponsesItemHandler::ResponsesItemHandler(HandlerFactory& factory, ResponsesItem& responses)
    : ItemHandler(factory, responses, DESCRIPTION)
    , m_responses(responses)
{
    updateLabel();
}

// Counts at any depth, since errors may sit below the responses. Both results are reset first, so
// callers need not clear them. Errors of levels other than warning are not counted.
void ResponsesItemHandler::count(long& responses, long& warnings) const
{
    responses = 0;
    warnings = 0;
    visitBelow(m_responses, [&](const ScriptItem& item) {
        if (dynamic_cast<const Response*>(&item))
            ++responses;
        else if (const auto* error = dynamic_cast<const ResponseError*>(&item);
                 error && error->getLevel() == ResponseError::RESPONSE_WARNING)
            ++warnings;
    });
}

int ResponsesItemHandler::getImageIndex()
{
    long responses = 0;
    long warnings = 0;
    count(responses, warnings);
    return warnings > 0 ? IMAGE_WARNINGS : DESCRIPTION.image;
}

void ResponsesItemHandler::updateLabel()
{
    long responses = 0;
    long warnings = 0;
    count(responses, warnings);
    // Warnings alone leave out the responses: 0 and 2 give "2 Warnings", 3 and 2 give "3
    // Responses, 2 Warnings". With neither, the label is "0 Responses".
    if (warnings > 0 && responses == 0)
        m_label = format(L"%d Warnings", warnings);
    else if (warnings > 0)
        m_label = format(L"%d Responses, %d Warnings", responses, warnings);
    else
        m_label = format(L"%d Responses", responses);
}

void ResponsesItemHandler::createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after)
{
    // The flag is false only while the base class builds the node. The pending mark comes last
    // because getTreeItem must already give the new node.
    m_childrenShown = false;
    ItemHandler::createTreeItem(ctrl, parent, after);
    m_childrenShown = true;
    markResponsesPending(ctrl, getTreeItem());
}

void ResponsesItemHandler::syncChildren(ScriptItem* item, TreeCtrl& ctrl, TreeNode node)
{
    // While the owner's node is collapsed, the children are marked and not built. An owner without
    // a live node, or one already expanded, leads to the full synchronization.
    if (const ScriptItem* owner = m_responses.getParent()) {
        const TreeNode ownerNode = getFactory().getTreeItemForId(owner->getId());
        if (ownerNode && ctrl.exists(ownerNode) && !ctrl.isExpanded(ownerNode)) {
            markResponsesPending(ctrl, node ? node : getTreeItem());
            return;
        }
    }
    ItemHandler::syncChildren(item, ctrl, node);
}

void ResponsesItemHandler::markResponsesPending(TreeCtrl& ctrl, TreeNode node) const
{
    // Opening the owner's node refreshes nothing below it: without the mark, a container whose
    // responses have no nodes yet could not be opened until something else refreshed the tree.
    if (node && ctrl.getChildren(node).empty() && deferChildren(m_responses, ctrl, node))
        ctrl.setChildrenPending(node, true);
}

ResponseHandler::ResponseHandler(HandlerFactory& factory, Response& response)
    : ItemHandler(factory, response, DESCRIPTION)
    , m_response(response)
{
    updateLabel();
}

int ResponseHandler::getImageIndex()
{
    // The response's own error flag outranks errors found below it, and testing it first spares
    // the walk.
    if (m_response.getErrorFlag())
        return IMAGE_ERROR;
    bool errors = false;
    visitBelow(
        m_response, [&](const ScriptItem& item) { errors = errors || dynamic_cast<const ResponseError*>(&item); });
    return errors ? IMAGE_WITH_ERRORS : IMAGE_PLAIN;
}

void ResponseHandler::updateImage(TreeCtrl& ctrl, TreeNode node)
{
    if (node)
        setImage(ctrl, node, getImageIndex());
}

void ResponseHandler::refreshAll(TreeCtrl& ctrl)
{
    if (const TreeNode node = getTreeItem())
        updateImage(ctrl, node);
    syncChildren(&m_response, ctrl, nullptr);
}

void ResponseHandler::createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after)
{
    // The node starts with a provisional image; updateImage sets the final one, which may depend
    // on errors below the response.
    const TreeNode node
        = insertTreeItem(ctrl, getDisplayText(), m_response.getErrorFlag() ? IMAGE_ERROR : 0, parent, after);
    expandTreeItem();
    updateImage(ctrl, node);
    addChildren(&m_response, ctrl, node);
}

void ResponseHandler::updateLabel() { m_label = formatCaption(m_response, std::time(nullptr)); }

// Takes the current time as a parameter, so the caption depends only on its arguments. A failed
// response shows its error and no timing or size.
std::wstring ResponseHandler::formatCaption(const Response& response, std::time_t now)
{
    if (response.getErrorFlag()) {
        const std::uint32_t code = response.getErrorCode();
        if (code == 0)
            return L"HTTP Error";
        // Codes from this bound up are shown in hexadecimal: 2148270081 gives 0x800c0001.
        if (code >= 2148270081u)
            return format(L"Error (Windows INET Code 0x%0x)", static_cast<unsigned long>(code));
        // Smaller codes print as signed 32-bit numbers: 404 stays 404, while 2147483648 would show
        // as -2147483648.
        return format(L"Error %d", static_cast<long>(static_cast<std::int32_t>(code)));
    }
    std::wstring caption = L"Response ";
    const long timeMs = response.getTimeMs();
    // Without a measured time the caption stays "Response ", trailing space included.
    if (timeMs <= 0)
        return caption;
    const std::wstring stamp = formatTimeStamp(response.getTimeStamp(), now);
    const double size = response.getSize() / 1024.0;
    const double total = response.getTotalSize() / 1024.0;
    // The total appears only when it is known and differs: 2048 of 10240 bytes in 120 ms gives
    // "(120 ms, 2.0k/10.0k," and then the time stamp. Equal sizes show one figure, and no size at
    // all leaves just the time and stamp.
    if (response.getTotalSize() > 0 && response.getTotalSize() != response.getSize())
        caption += format(L"(%d ms,%4.1fk/%3.1fk,%s)", timeMs, size, total, stamp);
    else if (response.getSize() <= 0)
        caption += format(L"(%d ms,%s)", timeMs, stamp);
    else
        caption += format(L"(%d ms,%4.1fk,%s)", timeMs, size, stamp);
    return caption;
}

} // namespace ostrel
