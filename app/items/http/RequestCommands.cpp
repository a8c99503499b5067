// The popup commands of RequestHandler that play the request or change the script around it.
#include "app/items/http/RequestHandler.h"

#include "app/items/checks/Assertion.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/variables/VariableSetter.h"
#include "app/tree/DeleteUndo.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/RestoreUndo.h"
#include "base/Logging.h"
#include "core/browser/Execute.h"
#include "core/browser/Response.h"
#include "core/engine/EngineStates.h"
#include "core/engine/Increment.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"

#include <algorithm>

namespace ostrel {

namespace {
// Walks the tree depth first and does not look inside a response, since whatever lies below it
// goes with it. Ids are collected rather than items removed, so the child lists stay unchanged
// during the walk.
void collectResponses(const ScriptItem& item, std::vector<long>& ids)
{
    for (const auto& child : item.getSubItems()) {
        if (dynamic_cast<const Response*>(child.get()))
            ids.push_back(child->getId());
        else
            collectResponses(*child, ids);
    }
}
} // namespace

// True means the command belongs to this handler, even when it had nothing to do, such as playing
// without an engine. False tells the caller that the command is not one of these.
bool RequestHandler::onCommand(unsigned command)
{
    switch (command) {
    case COMMAND_PLAY:
        play();
        return true;
    case COMMAND_INSERT_STEP:
        insertStep();
        return true;
    case COMMAND_INCREMENT:
        insertThroughSheet(std::make_unique<Increment>(getDocument()), Place::Before);
        return true;
    case COMMAND_ASSERTION:
        insertThroughSheet(std::make_unique<Assertion>(getDocument()), Place::After);
        return true;
    case COMMAND_VARIABLE_SETTER:
        insertVariableSetter();
        return true;
    case COMMAND_JSCRIPT:
        insertJScript();
        return true;
    case COMMAND_ADD_PARAMETER:
        addParameter();
        return true;
    case COMMAND_CLEAR_RESPONSES:
        clearResponses();
        return true;
    case COMMAND_LOCATE:
        getHost().editSource(m_request, m_request.getUrl(Request::Substitute::Yes));
        return true;
    case COMMAND_MONITOR:
        toggleMonitoring();
        return true;
    default:
        return false;
    }
}

void RequestHandler::toggleMonitoring()
{
    HandlerHost& host = getHost();
    // Monitoring is looked up by item id, so the same command switches it off again. Recording is
    // stopped only on the way to switching it on.
    if (host.isSourceMonitored(getItemId())) {
        host.stopMonitoringSource(getItemId());
        return;
    }
    stopRecording();
    host.monitorSource(m_request, m_request.getUrl(Request::Substitute::Yes), FindSource::Yes);
}

void RequestHandler::play()
{
    // A document may have no engine, and the command then does nothing. Otherwise the mode is set
    // first, the engine's state is told to play next, and the request starts last, so that it runs
    // under that mode.
    ScriptEngine* engine = playDocumentOf(*getDocument()).getScriptEngine();
    if (!engine)
        return;
    // Under external control the engine plays what it is given and nothing after it.
    engine->setPlayMode(ScriptEngine::PLAY_EXTERNAL_CONTROL);
    static_cast<void>(engine->getCurrentState().play());
    m_request.play();
}

void RequestHandler::insertThroughSheet(std::unique_ptr<ScriptItem> item, Place place)
{
    ScriptDocument& document = *getDocument();
    ScriptItem* parent = m_request.getParent();
    // The sheet is shown before the item joins the script. If it returns false the item is
    // destroyed with its pointer, and neither an undo step nor a modified mark is left behind.
    // WithUndo::No fits, as the undo below already covers the whole insertion.
    if (parent && showProperties(item.get(), WithUndo::No)) {
        item->setDocument(&document);
        // The parent takes ownership here, so from now on the item is reached through the returned
        // pointer.
        ScriptItem* added = place == Place::Before ? parent->insertBefore(std::move(item), &m_request)
                                                   : parent->insertAfter(std::move(item), &m_request);
        document.addUndo(std::make_shared<DeleteUndo>(added->getId(), Undo::Chained::No));
        getHost().setDocumentModified();
    }
    document.updateViews(HINT_REFRESH, nullptr);
}

void RequestHandler::insertVariableSetter()
{
    ScriptDocument& document = *getDocument();
    ScriptItem* parent = m_request.getParent();
    if (!parent)
        return;
    // Goes in with its default contents and without a sheet, unlike the other inserted items.
    auto setter = std::make_unique<VariableSetter>(&document);
    ScriptItem* added = parent->insertBefore(std::move(setter), &m_request);
    document.addUndo(std::make_shared<DeleteUndo>(added->getId(), Undo::Chained::No));
    getHost().setDocumentModified();
    document.updateViews(HINT_REFRESH, nullptr);
}

void RequestHandler::insertJScript()
{
    // A sub-request is inactive, and a script item is refused there with a message instead of
    // being inserted.
    if (!m_request.isActive()) {
        MiscUtils::showMessage(std::wstring(JSCRIPT_NOT_TOP_LEVEL), MessageStyle::OK);
        return;
    }
    insertThroughSheet(std::make_unique<Execute>(getDocument(), Execute::NO_IMAGE), Place::After);
}

void RequestHandler::addParameter()
{
    ScriptDocument& document = *getDocument();
    // Method 0 leaves the choice between query string and body to the request's default method,
    // and "=" is left out if the value is emptied.
    auto parameter = std::make_unique<Parameter>(&document, L"name", L"value", false, 0);
    if (showProperties(parameter.get(), WithUndo::No)) {
        auto* added = static_cast<Parameter*>(m_request.addItem(std::move(parameter)));
        document.addUndo(std::make_shared<DeleteUndo>(added->getId(), Undo::Chained::No));
        // Runs after the sheet has closed and the parameter has joined the request, so it sees the
        // name and value entered by the user rather than the placeholders.
        document.visitAutoLinkVariables(*added);
        getHost().setDocumentModified();
    }
    document.updateViews(HINT_REFRESH, nullptr);
}

// Splits the request's step in two: if step S holds A, this request and B, then S keeps A, and a
// new step right after S receives the request and B.
void RequestHandler::insertStep()
{
    ScriptDocument& document = *getDocument();
    ScriptItem* parent = m_request.getParent();
    if (!parent)
        return;
    logInfo(log, L"Inserting a new step prior to %d", getItemId());
    // The new step follows the request's step in that step's parent; a request at the top of
    // the script gets its step in its own place.
    ScriptItem* grandParent = parent->getParent();
    ScriptItem* container = grandParent ? grandParent : parent;
    // Registered before anything changes, and on the container, because that item holds both the
    // old place of the moved items and the new step.
    document.addUndo(std::make_shared<RestoreUndo>(container, Undo::Chained::No));
    auto created = std::make_unique<Step>(&document, std::wstring(NEW_STEP_NAME));
    ScriptItem* step = grandParent ? grandParent->insertAfter(std::move(created), parent)
                                   : parent->insertBefore(std::move(created), &m_request);
    // Ids are gathered before the move, since removing children while walking the parent's list
    // would invalidate the iteration. In the case without a grandparent the new step sits before
    // the request, so it is not in the list and cannot be moved into itself.
    std::vector<long> moving;
    bool from = false;
    for (const auto& sibling : parent->getSubItems()) {
        from = from || sibling.get() == &m_request;
        if (from)
            moving.push_back(sibling->getId());
    }
    HandlerFactory& factory = getFactory();
    TreeCtrl* ctrl = factory.getTreeCtrl();
    HandlerHost& host = getHost();
    ScriptEngine* engine = playDocumentOf(document).getScriptEngine();
    // The moved items' nodes go (this handler's among them); their handlers are kept alive
    // until the command returns, but from here on only locals are touched.
    std::vector<std::shared_ptr<ItemHandler>> unmapped;
    for (const long id : moving) {
        // The tree node and handler go while the item is still in its old place; the handler is
        // kept in the vector because one of them is the object running this method.
        if (ctrl && factory.getHandler(id))
            unmapped.push_back(factory.removeItem(*ctrl, id));
        // Ownership passes from the old parent to the new step, one item at a time in list order,
        // so the sequence is preserved.
        if (std::unique_ptr<ScriptItem> item = parent->removeItem(id))
            step->addItem(std::move(item));
    }
    if (engine)
        engine->resetPlayState();
    host.setDocumentModified();
    document.updateViews(HINT_CHILDREN_SHOWN, step);
}

void RequestHandler::clearResponses()
{
    ScriptDocument& document = *getDocument();
    // Must come before the removal, while the request still has the responses that undo is to
    // bring back.
    document.addUndo(std::make_shared<RestoreUndo>(&m_request, Undo::Chained::No));
    std::vector<long> ids;
    collectResponses(m_request, ids);
    HandlerFactory& factory = getFactory();
    TreeCtrl* ctrl = factory.getTreeCtrl();
    for (const long id : ids) {
        // The node is looked up before the item is taken out, because the factory takes part in
        // that removal. The exists test below then covers a node that has already gone.
        const TreeNode node = factory.getTreeItemForId(id);
        // Held until the end of the turn, so the response outlives the deletion of its tree node.
        std::unique_ptr<ScriptItem> response = takeItemFromScript(document, id, &factory);
        if (ctrl && node && ctrl->exists(node))
            ctrl->deleteNode(node);
    }
    document.updateViews(HINT_RESPONSES_CLEARED, nullptr);
}

std::vector<ScriptItem*> RequestHandler::pasteItems(ItemList items)
{
    // all_of is true for an empty list, hence the separate test. An empty or mixed list goes to
    // the general paste as a whole; a list of parameters alone becomes children of this request.
    const bool allParameters = !items.empty()
        && std::ranges::all_of(items, [](const auto& item) { return dynamic_cast<Parameter*>(item.get()) != nullptr; });
    if (!allParameters)
        return ItemHandler::pasteItems(std::move(items));
    std::vector<ScriptItem*> placed;
    // The request takes ownership of each parameter, and the returned list holds plain pointers to
    // them in the pasted order.
    for (auto& item : items)
        placed.push_back(m_request.addItem(std::move(item)));
    if (TreeCtrl* ctrl = getFactory().getTreeCtrl())
        refresh(*ctrl, true);
    getDocument()->updateViews(HINT_REFRESH, nullptr);
    return placed;
}

} // namespace ostrel
