/*
 * Gives a request its look in the script tree: a caption, a state image, and the URL used for
 * dragging. The caption depends on the request's surroundings, since computeLabel walks back
 * through the script to the previous active request and shortens the text when both share a site.
 * updateLabel stores the result in m_label; the constructor does this once, and the first
 * createTreeItem relies on it instead of repeating the walk. All handlers share one remembered
 * sibling position, which is only a hint and is checked before use.
 */
#include "app/items/http/RequestHandler.h"

#include "app/items/http/Request.h"
#include "app/tree/HandlerFactory.h"
#include "core/model/PreferenceSource.h"
#include "app/tree/HandlerRegistry.h"
#include "core/browser/Response.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "base/Text.h"

#include <optional>
#include <utility>

namespace ostrel {

OSTREL_REGISTER_HANDLER(Request, RequestHandler)

namespace {
// Where the last request's position was found among its siblings. Labels are made for the
// children of a step one after the other, so the next one is almost always just behind it: a
// step of many thousand requests then costs no search of its children per label.
std::size_t s_lastPosition = 0;

std::optional<std::size_t> positionAmongSiblings(const ScriptItem& parent, const ScriptItem& item)
{
    const auto& siblings = parent.getSubItems();
    // With 41 remembered, 42 is tried first and then 41, which serves a label made again for the
    // same item. The pointer comparison makes a stale position, even one from another parent, cost
    // only the full search below.
    for (const std::size_t guess : { s_lastPosition + 1, s_lastPosition })
        if (guess < siblings.size() && siblings[guess].get() == &item)
            return s_lastPosition = guess;
    const auto found = parent.indexOf(&item);
    if (found)
        s_lastPosition = *found;
    return found;
}

// The nearest earlier active request of the script, walking back from the request in pre-order:
// the last descendant of the previous sibling, else the parent, up to the root.
const Request* findPreviousActiveRequest(ScriptItem& root, Request& request)
{
    // The walk below stops only at the root, so the request must lie beneath it. For a detached
    // item, or for the root itself, the walk would run into a null parent.
    bool belowRoot = false;
    for (const ScriptItem* up = request.getParent(); up && !belowRoot; up = up->getParent())
        belowRoot = up == &root;
    if (!belowRoot)
        return nullptr;
    ScriptItem* current = &request;
    while (current != &root) {
        ScriptItem* parent = current->getParent();
        const auto position = positionAmongSiblings(*parent, *current);
        // For a root with children A (holding A1 and A2) and B, the walk from B visits A2, A1, A
        // and then the root. A first child, or one whose position is not found, goes to its
        // parent.
        if (position && *position > 0) {
            current = parent->getSubItems()[*position - 1].get();
            while (!current->getSubItems().empty())
                current = current->getSubItems().back().get();
        } else {
            current = parent;
        }
        // Parents are tested too, so a request recorded below another one is compared with that
        // one if nothing active lies between them.
        auto* previous = dynamic_cast<Request*>(current);
        if (previous && previous->isActive())
            return previous;
    }
    return nullptr;
}

// Returns the last response in pre-order at any depth, so one held by a nested request counts as
// well. The result is null when there is none.
const Response* findLastResponse(const ScriptItem& item)
{
    const Response* last = nullptr;
    for (const auto& child : item.getSubItems()) {
        if (const auto* response = dynamic_cast<const Response*>(child.get()))
            last = response;
        if (const Response* below = findLastResponse(*child))
            last = below;
    }
    return last;
}
} // namespace

RequestHandler::RequestHandler(HandlerFactory& factory, Request& request)
    : ItemHandler(factory, request, DESCRIPTION)
    , m_request(request)
{
    updateLabel();
    m_labelJustMade = true;
}

void RequestHandler::onItemSignal(long /*id*/) { updateLabel(); }

std::wstring RequestHandler::computeLabel() const
{
    std::wstring caption;
    ScriptItem* root = getDocument()->getScript();
    const Request* previous = root ? findPreviousActiveRequest(*root, m_request) : nullptr;
    // Hosts are compared with their variables unexpanded: two requests that both name the same
    // variable count as one site without its value being looked up.
    if (previous && previous->getHost(Request::Substitute::No) == m_request.getHost(Request::Substitute::No)
        && previous->getProtocol() == m_request.getProtocol()) {
        caption = m_request.getPath(Request::Substitute::No);
    } else if (m_request.getProtocol(Request::Substitute::No).empty()) {
        caption = m_request.getPath(Request::Substitute::No);
    } else {
        caption = m_request.getUrl(Request::Substitute::No);
        if (m_request.getProtocol() != L"javascript")
            caption = caption.substr(0, caption.find(L'?'));
    }
    PreferenceSource* preferences = getDocument()->getPreferences();
    if (preferences && preferences->getInt(SHOW_STATISTICS, 0) != 0) {
        if (const Response* response = findLastResponse(m_request)) {
            const long timeMs = response->getTimeMs();
            const double size = response->getSize() / 1024.0;
            // A total of zero or less is left out. With 2048 bytes, a total of 10240 and 120 ms
            // the caption gains " (120 ms, 2.0k/10.0k)".
            if (response->getTotalSize() <= 0)
                caption += format(L" (%d ms,%4.1fk)", timeMs, size);
            else
                caption += format(L" (%d ms,%4.1fk/%3.1fk)", timeMs, size, response->getTotalSize() / 1024.0);
        }
    }
    return caption;
}

void RequestHandler::updateLabel()
{
    const std::wstring label = m_request.getLabel(Request::Substitute::No);
    // A request labelled "Login" with the caption "/login" shows as "[Login] /login".
    m_label = label.empty() ? computeLabel() : format(L"[%s] ", label) + computeLabel();
}

std::wstring RequestHandler::getGraphLegend()
{
    const std::wstring label = m_request.getLabel(Request::Substitute::No);
    return label.empty() ? format(L"Req %d", getItemId()) : label;
}

// The first state that applies wins: playing, then a Navigation parent, then recording, then XHR,
// then monitored. Below a Navigation the request's own record state and execution mode are not
// looked at.
int RequestHandler::computeImage() const
{
    const bool monitored = getHost().isSourceMonitored(getItemId());
    if (isPlayingItem())
        return monitored ? IMAGE_MONITORED_PLAYING : PLAYING_IMAGE;
    const ScriptItem* parent = m_request.getParent();
    if (parent && parent->getRuntimeClass().name == "Navigation")
        return parent->getProperty(L"isPassive") == L"true" ? IMAGE_XHR : (monitored ? IMAGE_MONITORED : IMAGE_REQUEST);
    if (m_request.getRecordState() == Playable::RECORD_IN_PROGRESS)
        return IMAGE_RECORDING;
    if (m_request.getExecutionMode() == Request::MODE_XHR)
        return IMAGE_XHR;
    return monitored ? IMAGE_MONITORED : IMAGE_REQUEST;
}

void RequestHandler::updateImage(TreeCtrl& ctrl, TreeNode node)
{
    if (node)
        setImage(ctrl, node, computeImage());
}

// The label is made again before the text is compared, and the control is written only when the
// text differs. Children are synchronised even when the request has no node.
void RequestHandler::refreshAll(TreeCtrl& ctrl)
{
    if (const TreeNode node = getTreeItem()) {
        updateImage(ctrl, node);
        updateOverlay(node);
        updateLabel();
        if (const std::wstring text = getDisplayText(); ctrl.getText(node) != text)
            ctrl.setText(node, text);
    }
    syncChildren(&m_request, ctrl, nullptr);
}

void RequestHandler::createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after)
{
    // A label is a search back through the script and an expansion of variables: made once for
    // a node made with its handler, as every node of a script being opened is.
    if (!std::exchange(m_labelJustMade, false))
        updateLabel();
    const int image = m_request.getRecordState() == Playable::RECORD_IN_PROGRESS ? IMAGE_RECORDING
        : m_request.getExecutionMode() == Request::MODE_XHR                      ? IMAGE_XHR
                                                                                 : IMAGE_REQUEST;
    const TreeNode node = insertTreeItem(ctrl, getDisplayText(), image, parent, after);
    // A request with an external source gets its node without children, and m_childrenShown
    // records that.
    if (m_request.getExternalSource().empty())
        addChildren(&m_request, ctrl, node);
    else
        m_childrenShown = false;
    updateOverlay(node);
}

std::optional<ScriptItemData> RequestHandler::createDataSource(const std::vector<long>& multiSelection)
{
    std::optional<ScriptItemData> data = ItemHandler::createDataSource(multiSelection);
    // An empty URL leaves the base label in place.
    if (data)
        if (std::wstring url = m_request.getUrl(Request::Substitute::Yes); !url.empty())
            data->label = std::move(url);
    return data;
}

std::optional<std::wstring> RequestHandler::getResponseBaseUrl() { return m_request.getUrl(Request::Substitute::Yes); }

std::optional<std::wstring> RequestHandler::getSourceUrl() { return m_request.getUrl(Request::Substitute::Yes); }

std::optional<MenuEntries> RequestHandler::createPopupMenu(const std::vector<long>& multiSelection)
{
    std::optional<MenuEntries> menu = ItemHandler::createPopupMenu(multiSelection);
    if (menu)
        if (MenuEntry* monitor = findCommand(*menu, COMMAND_MONITOR))
            monitor->checked = getHost().isSourceMonitored(getItemId());
    return menu;
}

} // namespace ostrel
