/*
 * Turns the console's text into an item at the end of the recording step and opens its property
 * sheet. Both reasons to refuse, blank text and no recording step, are tested before anything is
 * built. The item is filled in completely before it joins the tree; the undo record, the modified
 * flag and the view update follow, and the sheet comes last because it may change the tree.
 */
#include "app/shell/ConsoleScriptCommand.h"

#include "app/browserhost/RecordingHost.h"
#include "app/items/checks/Assertion.h"
#include "app/items/checks/JScriptCheck.h"
#include "app/shell/DocumentHints.h"
#include "app/tree/DeleteUndo.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/ItemHandler.h"
#include "core/browser/Execute.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/Step.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"

#include <algorithm>
#include <cwctype>

namespace ostrel {

bool ConsoleScriptCommand::hasScript(const std::wstring& script)
{
    // An empty string has no character that passes the test, so it counts as blank like a text of
    // spaces and line ends.
    return std::any_of(script.begin(), script.end(), [](wchar_t c) { return !std::iswspace(c); });
}

ScriptItem* ConsoleScriptCommand::run(PlayDocument& document, RecordingHost& recording, Kind kind,
    const std::wstring& script, const std::wstring& frameName)
{
    if (!hasScript(script)) {
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(NO_SCRIPT), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return nullptr;
    }
    Step* step = recording.getRecordingStep();
    if (!step)
        return nullptr;
    std::unique_ptr<ScriptItem> made;
    ScriptItem* sheetOf = nullptr; // the item whose sheet opens: the check, not its assertion
    if (kind == Kind::Item) {
        auto item = std::make_unique<Execute>(&document, Execute::NO_IMAGE);
        item->setScript(script);
        item->setName(std::wstring(ITEM_NAME));
        if (!frameName.empty())
            item->setFrameName(frameName);
        sheetOf = item.get();
        made = std::move(item);
    } else {
        auto assertion = std::make_unique<Assertion>(&document);
        auto check = std::make_unique<JScriptCheck>(&document);
        check->setScript(script);
        if (!frameName.empty())
            check->setFrameName(frameName);
        // The check belongs to the assertion from here on; this plain pointer is kept only to open
        // the check's sheet.
        sheetOf = assertion->addItem(std::move(check));
        made = std::move(assertion);
    }
    ScriptItem* added = step->addItem(std::move(made));
    // The id goes into the undo record and serves the lookup after the sheet, when `added` may no
    // longer exist.
    const long id = added->getId();
    document.addUndo(std::make_shared<DeleteUndo>(id, Undo::Chained::No));
    recording.setModifiedFlag(true);
    document.updateViews(hints::ITEM_ADDED, added);
    if (HandlerFactory* factory = findHandlerFactory(document))
        if (std::unique_ptr<ItemHandler> handler = factory->createHandler(*sheetOf))
            static_cast<void>(handler->showProperties(nullptr, ItemHandler::WithUndo::No));
    // The sheet may have let other commands run: the item is looked up again.
    return document.getScript()->find(id);
}

} // namespace ostrel
