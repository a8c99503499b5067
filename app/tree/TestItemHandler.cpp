#include "app/tree/TestItemHandler.h"

#include "app/tree/DeleteUndo.h"
#include "app/tree/HandlerRegistry.h"
#include "base/Text.h"
#include "core/engine/EngineStates.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"
#include "core/model/ScriptDocument.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(TestItem, TestItemHandler)

namespace {
constexpr std::wstring_view TOOL_EXTENSION = L".oxt";

// Steps anywhere below the item (thread items are steps too).
int countSteps(const ScriptItem& item)
{
    int count = 0;
    for (const auto& child : item.getSubItems())
        count += (dynamic_cast<const Step*>(child.get()) ? 1 : 0) + countSteps(*child);
    return count;
}
} // namespace

TestItemHandler::TestItemHandler(HandlerFactory& factory, TestItem& test)
    : ItemHandler(factory, test)
    , m_test(test)
{
    updateLabel();
}

int TestItemHandler::getImageIndex()
{
    const ScriptEngine* engine = getDocument()->getScriptEngine();
    if (!engine || engine->isRecording())
        return IMAGE;
    const Playable* playing = engine->getCurrentPlayingItem();
    return playing && (playing == &m_test || playing->findUp(m_test.getId())) ? IMAGE_PLAYING : IMAGE;
}

void TestItemHandler::createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after)
{
    ItemHandler::createTreeItem(ctrl, parent, after);
    const std::int32_t expanded = m_test.getExpanded();
    const ScriptItem* up = m_test.getParent();
    if (expanded == 1 || (expanded == 0 && (!up || !up->getParent())))
        expandTreeItem();
}

void TestItemHandler::updateLabel()
{
    const std::wstring& name = m_test.getTemplate();
    if (name.empty()) {
        m_label = m_test.getTitle();
        return;
    }
    std::wstring shown = name;
    if (shown.size() >= TOOL_EXTENSION.size() && shown.ends_with(TOOL_EXTENSION))
        shown.resize(shown.size() - TOOL_EXTENSION.size());
    m_label = m_test.getTitle() + L" < " + shown + L" >";
}

std::optional<MenuEntries> TestItemHandler::createPopupMenu(const std::vector<long>& multiSelection)
{
    std::optional<MenuEntries> menu = ItemHandler::createPopupMenu(multiSelection);
    if (!menu)
        return menu;
    for (MenuEntry& entry : *menu)
        if (entry.kind == MenuEntry::Kind::Command
            && (entry.id == COMMAND_EDIT_TEMPLATE || entry.id == COMMAND_REFRESH_TEMPLATE))
            entry.enabled = !m_test.getTemplate().empty();
    return menu;
}

bool TestItemHandler::onCommand(unsigned command)
{
    switch (command) {
    case COMMAND_PLAY:
        play(0);
        return true;
    case COMMAND_PLAY_WHOLE_TEST:
        play(getItemId());
        return true;
    case COMMAND_ADD_CHILD_STEP:
        addChildStep();
        return true;
    case COMMAND_REFRESH_TEMPLATE:
        refreshTemplate();
        return true;
    default:
        return false;
    }
}

void TestItemHandler::play(long scope)
{
    ScriptDocument& document = *getDocument();
    ScriptEngine* engine = document.getScriptEngine();
    if (!engine)
        return;
    // A scope of 0 plays on past the test; the test's own id ends play with it.
    getHost().setPlayScope(scope);
    engine->setPlayMode(ScriptEngine::PLAY_STEP);
    engine->setPlayPosition(m_test);
    engine->getCurrentState().play();
    document.updateViews(HINT_REFRESH, nullptr);
}

void TestItemHandler::addChildStep()
{
    ScriptDocument& document = *getDocument();
    auto* step = static_cast<Step*>(
        m_test.addItem(std::make_unique<Step>(&document, format(NEW_STEP_NAME, countSteps(m_test) + 1))));
    document.addUndo(std::make_shared<DeleteUndo>(step->getId(), Undo::Chained::No));
    // The step stays whatever the sheet's answer: the undo record takes it away again.
    showProperties(step, WithUndo::No);
    document.setCurrentStep(step);
    document.updateViews(HINT_REFRESH, nullptr);
}

void TestItemHandler::refreshTemplate()
{
    // Placeholders first, then the file's present content in their places.
    const std::wstring name = m_test.getTemplate();
    m_test.setTemplate(L"");
    m_test.setTemplate(name);
    getDocument()->updateViews(HINT_REFRESH, nullptr);
}

} // namespace ostrel
