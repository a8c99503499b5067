// The popup commands of StepHandler that change the script.
#include "app/tree/StepHandler.h"

#include "app/tree/DeleteUndo.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/OverrideUndo.h"
#include "app/tree/RestoreUndo.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Execute.h"
#include "core/engine/Increment.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"

namespace ostrel {

namespace {

// The non-empty entries of a ";"-separated source location.
std::size_t countEntries(const std::wstring& location)
{
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= location.size()) {
        const std::size_t end = std::min(location.find(L';', start), location.size());
        if (end > start)
            ++count;
        start = end + 1;
    }
    return count;
}

// The step the content of `step` joins: the nearest enclosing step, else the nearest step among
// its preceding siblings.
Step* findMergeTarget(Step& step)
{
    if (Step* enclosing = findEnclosingStep(step))
        return enclosing;
    ScriptItem* parent = step.getParent();
    const auto position = parent ? parent->indexOf(&step) : std::nullopt;
    if (!position)
        return nullptr;
    for (std::size_t i = *position; i > 0; --i)
        if (auto* sibling = dynamic_cast<Step*>(parent->getSubItems()[i - 1].get()))
            return sibling;
    return nullptr;
}

} // namespace

bool StepHandler::onCommand(unsigned command)
{
    switch (command) {
    case COMMAND_STEP_PLAY:
        // Play starts at the step and goes on past it.
        playFromHere(0);
        return true;
    case itemcommands::PLAY_ALL:
        // "Play All" plays the whole of the step and ends with it.
        playFromHere(getItemId());
        return true;
    case COMMAND_ADD_TEST:
        addNewTest(m_step);
        return true;
    case COMMAND_CONVERT_TO_TEST:
        convertToTest();
        return true;
    case COMMAND_SIBLING_STEP:
        addStep(false);
        return true;
    case COMMAND_CHILD_STEP:
        addStep(true);
        return true;
    case COMMAND_ADD_INCREMENT:
        addThroughSheet(std::make_unique<Increment>(getDocument()), WithUndo::No);
        return true;
    case COMMAND_ADD_JSCRIPT:
        // Without the sheet's own snapshot: the item is not in the script yet, and its DeleteUndo
        // is the one record that takes it away again.
        addThroughSheet(std::make_unique<Execute>(getDocument(), Execute::NO_IMAGE), WithUndo::No);
        return true;
    case COMMAND_MERGE_UP:
        mergeUp();
        return true;
    case COMMAND_CLEAR_DEPENDENCIES:
        clearDependencies();
        return true;
    case COMMAND_DEPENDENCIES:
        editDependencies();
        return true;
    case COMMAND_OVERRIDE:
        overrideInherited();
        return true;
    default:
        return false;
    }
}

void StepHandler::markDocumentModified()
{
    if (PropertySheetHost* sheets = getHost().getSheetHost())
        sheets->setDocumentModified();
}

void StepHandler::addStep(bool asChild)
{
    ScriptDocument& document = *getDocument();
    auto created = std::make_unique<Step>(&document, std::wstring(NEW_STEP_NAME));
    Step* step = nullptr;
    if (asChild) {
        step = static_cast<Step*>(m_step.addItem(std::move(created)));
    } else {
        ScriptItem* parent = m_step.getParent();
        if (!parent)
            return;
        created->setDocument(&document);
        step = static_cast<Step*>(parent->insertAfter(std::move(created), &m_step));
    }
    document.addUndo(std::make_shared<DeleteUndo>(step->getId(), Undo::Chained::No));
    document.setCurrentStep(step);
    // Only the child is marked here: a sibling step leaves the flag to the next change.
    if (asChild)
        markDocumentModified();
    document.updateViews(HINT_REFRESH, nullptr);
    if (asChild)
        expandTreeItem();
}

void StepHandler::addThroughSheet(std::unique_ptr<ScriptItem> item, WithUndo withUndo)
{
    ScriptDocument& document = *getDocument();
    if (showProperties(item.get(), withUndo)) {
        ScriptItem* added = m_step.addItem(std::move(item));
        document.addUndo(std::make_shared<DeleteUndo>(added->getId(), Undo::Chained::No));
    }
    document.updateViews(HINT_REFRESH, nullptr);
}

void StepHandler::mergeUp()
{
    ScriptDocument& document = *getDocument();
    Step* target = findMergeTarget(m_step);
    ScriptItem* parent = m_step.getParent();
    if (!target || !parent) {
        MiscUtils::showMessage(std::wstring(NO_MERGE_TARGET_TEXT), MB_OK);
        return;
    }
    document.addUndo(std::make_shared<RestoreUndo>(parent, Undo::Chained::No));
    const long id = getItemId();
    logInfo(log, L"Merging step %d up into step %d", id, target->getId());
    // The children take the step's place when the step sits right inside the target after
    // another item; otherwise they follow the target's last child.
    const ScriptItem* after = nullptr;
    if (parent == target) {
        const auto position = parent->indexOf(&m_step);
        if (position && *position > 0)
            after = parent->getSubItems()[*position - 1].get();
    }
    if (getHost().getCurrentStepId() == id)
        document.setCurrentStep(target);
    HandlerHost& host = getHost();
    HandlerFactory& factory = getFactory();
    TreeCtrl* ctrl = factory.getTreeCtrl();
    const TreeNode node = getTreeItem();
    // From here on this handler is gone: only locals are touched.
    std::unique_ptr<ScriptItem> removed = takeItemFromScript(document, id, &factory);
    if (ctrl && node && ctrl->exists(node))
        ctrl->deleteNode(node);
    if (!removed)
        return;
    std::vector<long> childIds;
    for (const auto& child : removed->getSubItems())
        childIds.push_back(child->getId());
    for (const long childId : childIds) {
        std::unique_ptr<ScriptItem> child = removed->removeItem(childId);
        if (after) {
            child->setDocument(&document);
            after = target->insertAfter(std::move(child), after);
        } else {
            target->addItem(std::move(child));
        }
    }
    if (PropertySheetHost* sheets = host.getSheetHost())
        sheets->setDocumentModified();
    removed.reset();
    document.updateViews(HINT_REBUILD, nullptr);
}

void StepHandler::convertToTest()
{
    ScriptDocument& document = *getDocument();
    ScriptItem* parent = m_step.getParent();
    if (!parent)
        return;
    document.addUndo(std::make_shared<RestoreUndo>(parent, Undo::Chained::No));
    auto created = std::make_unique<TestItem>(&document, m_step.getName());
    created->setDocument(&document);
    ScriptItem* test = parent->insertBefore(std::move(created), &m_step);
    HandlerFactory& factory = getFactory();
    TreeCtrl* ctrl = factory.getTreeCtrl();
    const TreeNode node = getTreeItem();
    const long id = getItemId();
    markDocumentModified();
    // From here on this handler is gone: only locals are touched. Taking the step out unmaps
    // its whole subtree, so no node stays mapped to a child that moves into the test.
    std::unique_ptr<ScriptItem> removed = takeItemFromScript(document, id, &factory);
    if (ctrl && node && ctrl->exists(node))
        ctrl->deleteNode(node);
    if (!removed)
        return;
    // Appended as they are: moving items offers them no auto-link variables.
    while (!removed->getSubItems().empty())
        test->insertBefore(removed->removeItem(removed->getSubItems().front()->getId()), nullptr);
    removed.reset();
    document.updateViews(HINT_REFRESH, nullptr);
}

void StepHandler::clearDependencies()
{
    const std::size_t removed = countEntries(m_step.getSourceLocation());
    m_step.setSourceLocation(L"");
    markDocumentModified();
    MiscUtils::showMessage(format(DEPENDENCIES_CLEARED_TEXT, static_cast<int>(removed), getItemId()), MB_OK);
}

void StepHandler::editDependencies()
{
    // FIXME: monitoring that runs is not restarted over the new entries: the document has no
    // source monitors yet.
    if (PropertySheetHost* sheets = getHost().getSheetHost(); sheets && sheets->editDependencies(m_step))
        sheets->setDocumentModified();
}

void StepHandler::overrideInherited()
{
    getDocument()->addUndo(std::make_shared<UnOveride>(&m_step));
    m_step.override();
}

} // namespace ostrel
