// The popup commands of StepHandler that add items of classes above the tree, record into the
// step or turn it into a thread item, and where dropped and pasted items go.
#include "app/tree/StepHandler.h"

#include "app/tree/DeleteUndo.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemByClass.h"
#include "app/tree/RestoreUndo.h"
#include "base/Logging.h"
#include "core/engine/EngineStates.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/ScriptDocument.h"

namespace ostrel {

bool StepHandler::takesItems() const { return !m_step.getIsInherited() && m_step.getExternalSource().empty(); }

std::vector<ScriptItem*> StepHandler::dropItems(TreeCtrl& ctrl, ItemList items, DropPosition position)
{
    if (!takesItems())
        return ItemHandler::dropItems(ctrl, std::move(items), position);
    return dropInto(std::move(items), position);
}

std::vector<ScriptItem*> StepHandler::pasteItems(ItemList items)
{
    if (!takesItems())
        return ItemHandler::pasteItems(std::move(items));
    for (const auto& item : items)
        logDebug(log, L"Pasting item %d into step", item->getId());
    return appendItems(std::move(items));
}

void StepHandler::addDirectly(std::string_view className)
{
    ScriptDocument& document = *getDocument();
    std::unique_ptr<ScriptItem> item = createItemOfClass(document, className);
    if (!item)
        return;
    ScriptItem* added = m_step.addItem(std::move(item));
    document.addUndo(std::make_shared<DeleteUndo>(added->getId(), Undo::Chained::No));
    markDocumentModified();
    document.updateViews(HINT_REFRESH, nullptr);
}

void StepHandler::recordHere()
{
    PlayDocument& document = getPlayDocument();
    document.setCurrentStep(&m_step);
    // Recording starts again into this step even when it runs already elsewhere.
    if (ScriptEngine* engine = document.getScriptEngine())
        engine->getCurrentState().record();
    document.updateViews(HINT_REFRESH, nullptr);
}

void StepHandler::convertToThreadItem()
{
    ScriptDocument& document = *getDocument();
    ScriptItem* parent = m_step.getParent();
    std::unique_ptr<ScriptItem> thread = createItemOfClass(document, THREAD_ITEM_CLASS);
    TreeCtrl* ctrl = getFactory().getTreeCtrl();
    if (!parent || !thread || !ctrl)
        return;
    document.addUndo(std::make_shared<RestoreUndo>(parent, Undo::Chained::No));
    // The content moves into the thread item; its nodes go now and come back under the new one.
    while (!m_step.getSubItems().empty()) {
        const ScriptItem& child = *m_step.getSubItems().front();
        static_cast<void>(getFactory().removeSubtree(child));
        std::unique_ptr<ScriptItem> moved = m_step.removeItem(child.getId());
        if (!moved)
            break;
        static_cast<void>(thread->addItem(std::move(moved)));
    }
    std::unique_ptr<ScriptItem> copy = m_step.clone(&document);
    copy->setDocument(&document);
    const ScriptItem* placedThread = copy->addItem(std::move(thread));
    static_cast<void>(parent->insertBefore(std::move(copy), &m_step));
    const long threadId = placedThread->getId();
    HandlerFactory& factory = getFactory();
    HandlerHost& host = getHost();
    // This handler dies here: nothing after it may touch its members.
    static_cast<void>(deleteItem(*ctrl, false));
    host.setDocumentModified();
    document.updateViews(HINT_REFRESH, nullptr);
    if (ItemHandler* threadHandler = factory.getHandler(threadId))
        threadHandler->expandTreeItem();
}

} // namespace ostrel
