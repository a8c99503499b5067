// The popup commands of StepHandler that change the script.
#include "app/tree/StepHandler.h"

#include "app/tree/DeleteUndo.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemByClass.h"
#include "app/tree/ItemMenus.h"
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
#include "core/engine/PlayDocument.h"

namespace ostrel {

namespace {

constexpr std::string_view REQUEST_CLASS = "Request";

// The non-empty entries of a ";"-separated source location.
std::vector<std::wstring> locationEntries(const std::wstring& location)
{
    std::vector<std::wstring> entries;
    std::size_t start = 0;
    while (start <= location.size()) {
        const std::size_t end = std::min(location.find(L';', start), location.size());
        if (end > start)
            entries.push_back(location.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

struct SourceUrl {
    Playable* item;
    std::wstring url;
};

// The source URL of every request below the item, in script order, asked of the request's
// handler (the one its node has, else one made for the question).
void collectSourceUrls(HandlerFactory& factory, ScriptItem& item, std::vector<SourceUrl>& urls)
{
    for (const auto& child : item.getSubItems()) {
        if (Playable* request = child->isKindOf(REQUEST_CLASS) ? child->asPlayable() : nullptr) {
            ItemHandler* handler = factory.getHandler(request->getId());
            std::unique_ptr<ItemHandler> made = handler ? nullptr : factory.createHandler(*request);
            if (!handler)
                handler = made.get();
            if (std::optional<std::wstring> url = handler ? handler->getSourceUrl() : std::nullopt)
                urls.push_back({ request, std::move(*url) });
        }
        collectSourceUrls(factory, *child, urls);
    }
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
    case COMMAND_MONITOR:
        toggleMonitoring();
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
    case COMMAND_RECORD_HERE:
        recordHere();
        return true;
    case COMMAND_ADD_COOKIE_KILLER:
        addDirectly(COOKIE_KILLER_CLASS);
        return true;
    case COMMAND_ADD_VARIABLE_SETTER:
        addDirectly(VARIABLE_SETTER_CLASS);
        return true;
    case COMMAND_ADD_ASSERTION:
        if (std::unique_ptr<ScriptItem> assertion = createItemOfClass(*getDocument(), ASSERTION_CLASS))
            addThroughSheet(std::move(assertion), WithUndo::No);
        return true;
    case COMMAND_CONVERT_TO_THREAD_ITEM:
        convertToThreadItem();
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
    PlayDocument& document = getPlayDocument();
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
    PlayDocument& document = getPlayDocument();
    Step* target = findMergeTarget(m_step);
    ScriptItem* parent = m_step.getParent();
    if (!target || !parent) {
        MiscUtils::showMessage(std::wstring(NO_MERGE_TARGET_TEXT), MessageStyle::OK);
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
    const std::size_t removed = locationEntries(m_step.getSourceLocation()).size();
    m_step.setSourceLocation(L"");
    markDocumentModified();
    MiscUtils::showMessage(format(DEPENDENCIES_CLEARED_TEXT, static_cast<int>(removed), getItemId()), MessageStyle::OK);
}

void StepHandler::editDependencies()
{
    PropertySheetHost* sheets = getHost().getSheetHost();
    if (!sheets || !sheets->editDependencies(m_step))
        return;
    sheets->setDocumentModified();
    // A running monitor starts again over the files as they are named now.
    HandlerHost& host = getHost();
    if (host.isSourceMonitored(getItemId())) {
        host.stopMonitoringSource(getItemId());
        static_cast<void>(monitorDependencies());
    }
}

std::optional<MenuEntries> StepHandler::createPopupMenu(const std::vector<long>& multiSelection)
{
    std::optional<MenuEntries> menu = ItemHandler::createPopupMenu(multiSelection);
    if (menu && !m_step.getIsInherited()) {
        if (MenuEntry* monitor = findCommand(*menu, COMMAND_MONITOR))
            monitor->checked = getHost().isSourceMonitored(getItemId());
        // An item whose class this program lacks is offered greyed, never as a dead entry.
        const std::pair<unsigned, std::string_view> made[] { { COMMAND_ADD_COOKIE_KILLER, COOKIE_KILLER_CLASS },
            { COMMAND_ADD_ASSERTION, ASSERTION_CLASS }, { COMMAND_ADD_VARIABLE_SETTER, VARIABLE_SETTER_CLASS },
            { COMMAND_CONVERT_TO_THREAD_ITEM, THREAD_ITEM_CLASS } };
        for (const auto& [command, className] : made)
            if (MenuEntry* entry = findCommand(*menu, command))
                entry->enabled = isCreatableItemClass(className);
    }
    return menu;
}

bool StepHandler::monitorDependencies()
{
    HandlerHost& host = getHost();
    std::vector<SourceUrl> urls;
    collectSourceUrls(getFactory(), m_step, urls);
    bool missing = false;
    for (const SourceUrl& source : urls) {
        const std::wstring path = host.findSourceFile(*source.item, source.url);
        if (path.empty())
            missing = true;
        else
            host.monitorSource(m_step, path, FindSource::No);
    }
    monitorDependencyEntries();
    return missing;
}

void StepHandler::monitorDependencyEntries()
{
    for (const std::wstring& entry : locationEntries(m_step.getSourceLocation()))
        getHost().monitorSource(m_step, entry, FindSource::No);
}

void StepHandler::toggleMonitoring()
{
    HandlerHost& host = getHost();
    const long id = getItemId();
    if (host.isSourceMonitored(id)) {
        host.stopMonitoringSource(id);
        return;
    }
    stopRecording();
    if (monitorDependencies()
        && MiscUtils::showMessage(
               std::wstring(SOURCES_MISSING_TEXT), MessageStyle::YES_NO | MessageStyle::ICON_QUESTION)
            == IDYES) {
        // The files the user names there are the step's from now on: the document must be saved
        // with them, and they are watched at once instead of after the next "Monitor".
        if (PropertySheetHost* sheets = host.getSheetHost(); sheets && sheets->editDependencies(m_step)) {
            sheets->setDocumentModified();
            monitorDependencyEntries();
        }
    }
    if (!host.isSourceMonitored(id))
        MiscUtils::showMessage(std::wstring(NOTHING_TO_MONITOR_TEXT), MessageStyle::OK);
}

void StepHandler::overrideInherited()
{
    getDocument()->addUndo(std::make_shared<UnOveride>(&m_step));
    m_step.override();
}

} // namespace ostrel
