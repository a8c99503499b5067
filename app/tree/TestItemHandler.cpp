/*
 * Presents a test in the script tree, with its template's name in the label, and runs the popup
 * commands that play it, add steps to it or work with its template file. onCommand passes each
 * command to one method, and commands it does not know go to the base handler. The template
 * commands meet in TestItem::setTemplate: refreshing binds the same name again, while saving
 * writes the file first and then, if the user agrees, replaces the test's content by a binding to
 * that file. File trouble is reported through the SaveToolHost, and without one saving and editing
 * do nothing.
 */
#include "app/tree/TestItemHandler.h"

#include "app/tree/DeleteUndo.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/RestoreUndo.h"
#include "app/tree/SaveAsTool.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/engine/EngineStates.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"

#include <filesystem>

namespace ostrel {

OSTREL_REGISTER_HANDLER(TestItem, TestItemHandler)

namespace {
constexpr std::wstring_view TOOL_EXTENSION = L".oxt";

// Steps anywhere below the item (thread items are steps too).
int countSteps(const ScriptItem& item)
{
    // The item itself is not counted: a test with two steps, one of which holds a third, gives 3.
    int count = 0;
    for (const auto& child : item.getSubItems())
        count += (dynamic_cast<const Step*>(child.get()) ? 1 : 0) + countSteps(*child);
    return count;
}
} // namespace

std::wstring& TestItemHandler::lastTemplateFolder()
{
    // One string shared by all test handlers for the life of the program. It is returned by
    // reference so that saveAsTemplate can store the new folder through it.
    static std::wstring folder;
    return folder;
}

TestItemHandler::TestItemHandler(HandlerFactory& factory, TestItem& test)
    : ItemHandler(factory, test, DESCRIPTION)
    , m_test(test)
{
    // m_label holds finished text, so a changed title or template name shows only after
    // updateLabel has run again.
    updateLabel();
}

int TestItemHandler::getImageIndex()
{
    const ScriptEngine* engine = getScriptEngine();
    // While recording, the test keeps its normal image whatever the engine names as the playing
    // item.
    if (!engine || engine->isRecording())
        return DESCRIPTION.image;
    const Playable* playing = engine->getCurrentPlayingItem();
    return playing && (playing == &m_test || playing->findUp(m_test.getId())) ? IMAGE_PLAYING : DESCRIPTION.image;
}

void TestItemHandler::createTreeItem(TreeCtrl& ctrl, TreeNode parent, TreeNode after)
{
    ItemHandler::createTreeItem(ctrl, parent, after);
    const std::int32_t expanded = m_test.getExpanded();
    const ScriptItem* up = m_test.getParent();
    // A stored 1 expands the node; a stored 0 does so only for a test without a parent or directly
    // below the root.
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
    // Only the exact lower-case ending is cut: title "Login" with template "smoke.oxt" gives
    // "Login < smoke >", while "smoke.OXT" is shown whole.
    if (shown.size() >= TOOL_EXTENSION.size() && shown.ends_with(TOOL_EXTENSION))
        shown.resize(shown.size() - TOOL_EXTENSION.size());
    m_label = m_test.getTitle() + L" < " + shown + L" >";
}

std::optional<MenuEntries> TestItemHandler::createPopupMenu(const std::vector<long>& multiSelection)
{
    std::optional<MenuEntries> menu = ItemHandler::createPopupMenu(multiSelection);
    if (!menu)
        return menu;
    // Both commands need a template to work on, so they are greyed while the test names none.
    for (MenuEntry& entry : *menu)
        if (entry.kind == MenuEntry::Kind::Command
            && (entry.id == COMMAND_EDIT_TEMPLATE || entry.id == COMMAND_REFRESH_TEMPLATE))
            entry.enabled = !m_test.getTemplate().empty();
    return menu;
}

bool TestItemHandler::onCommand(unsigned command)
{
    switch (command) {
    case COMMAND_PLAY_WHOLE_TEST:
        playFromHere(getItemId());
        return true;
    case COMMAND_ADD_CHILD_STEP:
        addChildStep();
        return true;
    case COMMAND_REFRESH_TEMPLATE:
        refreshTemplate();
        return true;
    case COMMAND_SAVE_AS_TEMPLATE:
        saveAsTemplate();
        return true;
    case COMMAND_EDIT_TEMPLATE:
        editTemplate();
        return true;
    default:
        return ItemHandler::onCommand(command);
    }
}

void TestItemHandler::addChildStep()
{
    PlayDocument& document = getPlayDocument();
    // The steps are counted before the new one joins, nested ones included: a test with 3 steps
    // gives the new step the number 4.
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
    // The name was copied because this call replaces the one the test holds.
    m_test.setTemplate(L"");
    m_test.setTemplate(name);
    getDocument()->updateViews(HINT_REFRESH, nullptr);
}

void TestItemHandler::saveAsTemplate()
{
    SaveToolHost* host = getHost().getSaveToolHost();
    if (!host)
        return;
    // A reference to the shared string, so the assignments below are remembered for the next save.
    std::wstring& lastFolder = lastTemplateFolder();
    if (lastFolder.empty())
        lastFolder = TestItem::getTemplatesFolder();
    const std::optional<std::wstring> chosen
        = host->askTemplateFile(lastFolder, m_test.getTitle() + std::wstring(savetool::EXTENSION));
    if (!chosen)
        return;
    std::filesystem::path path;
    try {
        // A rejected choice arrives as an exception; its message is shown and nothing has been
        // written yet.
        path = resolveTemplateFile(*chosen);
    } catch (const GenericException& e) {
        host->showError(e.getMessage());
        return;
    }
    const std::wstring shownPath = fromUtf8(path.string());
    try {
        m_test.writeTemplate(path);
    } catch (const std::exception& e) {
        host->showError(format(TEMPLATE_SAVE_FAILED, shownPath, MiscUtils::getErrorMessage(e)));
        return;
    }
    // Remembered only after a successful write, so a failed save leaves the suggested folder as it
    // was.
    lastFolder = fromUtf8(path.parent_path().string());
    logInfo(log, L"Saved test %d as template %s", getItemId(), shownPath);
    // Answering no keeps the written file and leaves the test itself unchanged.
    if (!host->confirm(std::wstring(savetemplate::REPLACE_QUESTION)))
        return;
    ScriptDocument& document = *getDocument();
    // Created while the test still has its children, so that it can record them; it joins the undo
    // list only after the new binding is in place.
    auto undo = std::make_shared<RestoreUndo>(&m_test, Undo::Chained::No);
    // The test's own content now lives in the template: the test keeps only what binding to it
    // brings back, marked inherited. Its children's nodes go with them.
    std::vector<long> children;
    // The ids are gathered first because taking an item out changes the very list being walked.
    for (const auto& child : m_test.getSubItems())
        children.push_back(child->getId());
    // The returned owner is dropped at once, which destroys the child and all below it.
    for (const long id : children)
        static_cast<void>(takeItemFromScript(document, id, &getFactory()));
    // Bound anew even when the test named this file before: the file has new content.
    m_test.setTemplate(L"");
    m_test.setTemplate(templateNameFor(path, document.getPathName(), TestItem::getTemplatesFolder()));
    m_test.setModified(getItemId());
    document.addUndo(undo);
    getHost().setDocumentModified();
    document.updateViews(HINT_ITEM_CHANGED, &m_test);
}

void TestItemHandler::editTemplate()
{
    SaveToolHost* host = getHost().getSaveToolHost();
    const std::wstring path = m_test.getTemplatePath();
    if (!host || path.empty())
        return;
    std::error_code error;
    // A relative path is resolved against the working directory. The error_code overloads report
    // failures without throwing, so an unreadable path ends in the same message as a missing file.
    const std::filesystem::path file = std::filesystem::absolute(std::filesystem::path(toUtf8(path)), error);
    if (error || !std::filesystem::is_regular_file(file, error)) {
        host->showError(format(TEMPLATE_MISSING, path));
        return;
    }
    static_cast<void>(host->openInNewWindow(fromUtf8(file.string())));
}

} // namespace ostrel
