/*
 * Presents a step in the script tree and keeps its node in line with the step's repetition, play,
 * recording and monitoring state. createTreeItem builds the node and refreshAll brings it up to
 * date later; both take the text from getLabel, while computeImage picks the picture from the
 * engine and host as they are at that moment. The document's current step, the one recording adds
 * to, is state shared with the rest of the program: onInserted points it at this step, and
 * deleteItem moves it on before the step goes.
 */
#include "app/tree/StepHandler.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "app/chart/CGraph.h"
#include "core/engine/ScriptEngine.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/Step.h"
#include "core/engine/PlayDocument.h"
#include "base/Text.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(Step, StepHandler)

namespace {
// A test holding steps; named by class so that the tree needs no test item to exist.
bool isInsideTest(const ScriptItem& item)
{
    // The walk starts at the parent, so the item itself is not tested, and nesting at any depth
    // counts.
    for (const ScriptItem* parent = item.getParent(); parent; parent = parent->getParent())
        if (parent->getRuntimeClass().name == "TestItem")
            return true;
    return false;
}
} // namespace

StepHandler::StepHandler(HandlerFactory& factory, Step& step)
    : ItemHandler(factory, step, DESCRIPTION)
    , m_step(step)
{
}

namespace {
// The first step of the script, at any level in play order, that is the script's own (not
// inherited from a test's template).
Step* firstOwnStep(ScriptItem& item)
{
    // The item is tested before its children, so an outer step wins over the steps inside it. An
    // inherited step is passed over, but its children are still searched.
    if (auto* step = dynamic_cast<Step*>(&item); step && !step->getIsInherited())
        return step;
    for (const auto& child : item.getSubItems())
        if (Step* found = firstOwnStep(*child))
            return found;
    return nullptr;
}
} // namespace

void StepHandler::onInserted()
{
    // Set before the base runs, so that its part of the insertion already finds this step current.
    getPlayDocument().setCurrentStep(&m_step);
    ItemHandler::onInserted();
}

bool StepHandler::deleteItem(TreeCtrl& ctrl, bool withUndo)
{
    PlayDocument& document = getPlayDocument();
    // This must happen while the step is still in the script, so the search can meet the step
    // being deleted. With own steps A and B in that order, deleting a current B makes A current;
    // deleting a current A finds A itself and leaves no current step.
    if (getHost().getCurrentStepId() == m_step.getId()) {
        ScriptItem* script = document.getScript();
        Step* next = script ? firstOwnStep(*script) : nullptr;
        document.setCurrentStep(next == &m_step ? nullptr : next);
    }
    // The base removes the step and this handler with it.
    return ItemHandler::deleteItem(ctrl, withUndo);
}

std::shared_ptr<CGraph> StepHandler::getGraph()
{
    // While a graph is held it is returned as it is, so its children and title are those of the
    // moment it was built.
    if (m_graph)
        return m_graph;
    std::vector<long> ids;
    for (const auto& child : m_step.getSubItems())
        ids.push_back(child->getId());
    m_graph = buildGraph(ids);
    m_graph->SetGraphTitle(format(std::wstring(GRAPH_TITLE), m_step.getName()));
    return m_graph;
}

bool StepHandler::isChildPlaying() const
{
    const ScriptEngine* engine = getScriptEngine();
    // Without an engine, or with an idle one, getLabel falls back to the texts that describe the
    // repetition instead of the progress.
    if (!engine || !engine->isPlaying())
        return false;
    const Playable* playing = engine->getCurrentPlayingItem();
    return playing && playing->findUp(m_step.getId());
}

const std::wstring& StepHandler::getLabel()
{
    const std::wstring& name = m_step.getName();
    const bool playing = isChildPlaying();
    // Being disabled outranks repetition and progress. Each branch fills m_label, which backs the
    // returned reference, so the next call overwrites the text a caller still refers to.
    if (m_step.isDisabled()) {
        m_label = format(L"%s (Disabled)", name);
    } else if (m_step.getRepeatType() == Step::REPEAT_FIXED) {
        // The current count starts at zero, hence the added one: with 5 repetitions and a count of
        // 2 the label says "Playing 3 of 5". With fewer than 2 repetitions the name stands alone,
        // even during play.
        const long repetitions = static_cast<long>(m_step.getRepetitions());
        if (repetitions < 2)
            m_label = name;
        else if (playing)
            m_label = format(
                L"%s (Playing %d of %d)", name, static_cast<long>(m_step.getCurrentRepetitionCount()) + 1, repetitions);
        else
            m_label = format(L"%s (Repeat %d times)", name, repetitions);
    } else if (m_step.getRepeatType() == Step::REPEAT_OVER_VALUES) {
        if (playing)
            m_label = format(L"%s (Playing %d from $%s)", name,
                static_cast<long>(m_step.getCurrentRepetitionCount()) + 1, m_step.getRepeatVariable());
        else
            m_label = format(L"%s (Repeat for each $%s)", name, m_step.getRepeatVariable());
    } else {
        logWarn(log, L"Unknown repeat type set for step:  %d", m_step.getRepeatType());
        m_label = name;
    }
    return m_label;
}

int StepHandler::computeImage()
{
    const ScriptEngine* engine = getScriptEngine();
    const bool recording = engine && engine->isRecording();
    const Playable* playing = engine ? engine->getCurrentPlayingItem() : nullptr;
    const bool monitored = getHost().isSourceMonitored(m_step.getId());
    const bool inherited = m_step.getIsInherited();
    // The tests run from the strongest state to the weakest, and the first match decides.
    if (m_step.isDisabled() || m_step.getDisabled())
        return IMAGE_DISABLED;
    // Play images appear only when the engine is not recording. Where both apply, monitored wins
    // over inherited.
    if (playing == &m_step && !recording)
        return monitored ? IMAGE_MONITORED_PLAYING : inherited ? IMAGE_INHERITED : IMAGE_PLAYING;
    if (recording && getHost().getCurrentStepId() == m_step.getId())
        return IMAGE_RECORDING;
    if (!recording && playing && m_step.find(playing->getId()))
        return monitored ? IMAGE_MONITORED_PLAYING : inherited ? IMAGE_INHERITED_CHILD_PLAYING : IMAGE_CHILD_PLAYING;
    // Also reached while recording when another step is the current one.
    return monitored ? IMAGE_MONITORED : inherited ? IMAGE_INHERITED : IMAGE_IDLE;
}

void StepHandler::updateImage(TreeCtrl& ctrl, TreeNode node)
{
    if (node)
        setImage(ctrl, node, computeImage());
}

void StepHandler::refreshAll(TreeCtrl& ctrl)
{
    const TreeNode node = getTreeItem();
    if (!node)
        return;
    updateImage(ctrl, node);
    updateOverlay(node);
    // The text is written only when it differs, which spares the control needless changes on
    // frequent refreshes.
    if (const std::wstring& label = getLabel(); ctrl.getText(node) != label)
        ctrl.setText(node, label);
    // A collapsed node that already has child nodes is left as it is until it opens.
    if (!m_step.getIsInherited() && (ctrl.getChildren(node).empty() || ctrl.isExpanded(node)))
        syncChildren(&m_step, ctrl, node);
}

void StepHandler::createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after)
{
    const bool inherited = m_step.getIsInherited();
    const TreeNode node = insertTreeItem(ctrl, getLabel(), inherited ? IMAGE_INHERITED : IMAGE_IDLE, parent, after);
    // An inherited node ends with its fixed image and overlay: it gets no children and is not
    // expanded here.
    if (!inherited) {
        if (!m_step.getExternalSource().empty())
            m_childrenShown = false;
        updateImage(ctrl, node);
        addChildren(&m_step, ctrl, node);
        const std::int32_t expanded = m_step.getExpanded();
        // A stored 1 expands the node. A stored 0 leaves the choice to the position: a step
        // outside other steps and tests opens, a nested one stays closed. Other values leave the
        // node as it is.
        if (expanded == 1 || (expanded == 0 && !findEnclosingStep(m_step) && !isInsideTest(m_step)))
            expandTreeItem();
    }
    updateOverlay(node);
}

unsigned StepHandler::getMenuId() { return m_step.getIsInherited() ? INHERITED_MENU_ID : DESCRIPTION.menuId; }

Colour StepHandler::getTextColor() { return m_step.isDisabled() ? DISABLED_GREY : ItemHandler::getTextColor(); }

} // namespace ostrel
