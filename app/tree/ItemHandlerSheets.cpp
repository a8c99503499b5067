// The property sheet and the documentation sheet of ItemHandler.
#include "app/tree/ItemHandler.h"

#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemPageCatalog.h"
#include "app/tree/RestoreUndo.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/engine/Playable.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"

namespace ostrel {

namespace {

// The placeholder takes the id of the item shown, so item 42 gives "Item Properties (Id=42)".
const wchar_t* const PROPERTIES_CAPTION = L"Item Properties (Id=%d)";
const wchar_t* const DOCUMENTATION_CAPTION = L"Documentation for Item (Id=%d)";

// What OK does to the script: the document and the item are changed, the snapshot taken before
// the sheet opened becomes the undo record.
void commitSheet(ScriptDocument& document, PropertySheetHost& sheets, ScriptItem& item, std::shared_ptr<Undo> undo)
{
    // The document and the item are marked as changed before the record is added; a null record,
    // from WithUndo::No, still leaves both marked but adds nothing to undo.
    sheets.setDocumentModified();
    item.setModified(item.getId());
    if (undo)
        document.addUndo(std::move(undo));
}

} // namespace

int ItemHandler::createPropertiesPage() { return m_description.pageId; }

void ItemHandler::prepareSheet(SheetRequest& /*request*/) { }

// The item comes either from the caller or from a search by id; one request is then filled and
// run. The request holds plain pointers to the item and the supplying handler, so both must stay
// alive until runSheet returns. NoPage leaves before the views are updated, while OK and Cancel
// both reach that step.
bool ItemHandler::showProperties(ScriptItem* target, WithUndo withUndo)
{
    ScriptDocument& document = *getDocument();
    PropertySheetHost* sheets = getHost().getSheetHost();
    if (!sheets)
        return false;
    // A handler made for a target other than this handler's item supplies the pages; it is
    // destroyed when the sheet is gone (it watches the item only as long as the sheet shows it).
    std::unique_ptr<ItemHandler> targetHandler;
    ScriptItem* item = target;
    ItemHandler* supplier = this;
    if (target) {
        targetHandler = getFactory().createHandler(*target);
        if (!targetHandler)
            return false;
        supplier = targetHandler.get();
    } else {
        ScriptItem* root = document.getScript();
        // Searching the script by id, instead of using getItem(), makes an item that has left the
        // script, or a document without a script, end in false.
        item = root ? root->find(getItemId()) : nullptr;
        if (!item)
            return false;
    }
    std::shared_ptr<Undo> undo;
    // The snapshot must precede runSheet, because it has to hold the state from before the pages
    // edit the item. On each way out other than OK it is simply dropped.
    if (withUndo == WithUndo::Yes)
        undo = std::make_shared<RestoreUndo>(item, Undo::Chained::No);
    const int ownPage = supplier->createPropertiesPage();
    // A host that is no ItemPageCatalog gives null here, and then page id 0 means there is no
    // sheet. With a catalog that has a page for the item, id 0 goes on and is passed in the
    // request as it is.
    const auto* catalog = dynamic_cast<const ItemPageCatalog*>(sheets);
    if (ownPage == 0 && !(catalog && catalog->hasOwnPage(*item)))
        return false;
    SheetRequest request;
    request.caption = format(PROPERTIES_CAPTION, item->getId());
    request.item = item;
    request.handler = supplier;
    request.ownPage = ownPage;
    request.resizable = supplier->getDescription().sheet == Description::Sheet::Resizable;
    request.pages.push_back(SheetPage::Own);
    if (dynamic_cast<Playable*>(item)) {
        request.pages.push_back(SheetPage::Playing);
        request.pages.push_back(SheetPage::Documentation);
    }
    // Called once the page list is complete (Own, Playing, Documentation for a playable item, Own
    // alone otherwise), so an override sees and can adjust the final request.
    supplier->prepareSheet(request);
    const SheetOutcome outcome = sheets->runSheet(request);
    if (outcome == SheetOutcome::NoPage)
        return false;
    if (outcome == SheetOutcome::Ok)
        commitSheet(document, *sheets, *item, std::move(undo));
    // Also after Cancel: a page may have shown its item in a way the node must follow.
    if (!getHost().isQuitting())
        document.updateViews(HINT_ITEM_CHANGED, item);
    return outcome == SheetOutcome::Ok;
}

// The page id is this handler's, while the item shown is the caller's. Nothing here marks the
// document modified, adds an undo record or updates views after OK; that is left to the caller.
// The page catalog is not asked, so a page id of 0 always gives nullopt.
std::optional<bool> ItemHandler::showOwnPageAlone(ScriptItem& item, const std::wstring& caption)
{
    PropertySheetHost* sheets = getHost().getSheetHost();
    const int ownPage = createPropertiesPage();
    if (!sheets || ownPage == 0)
        return std::nullopt;
    SheetRequest request;
    request.caption = caption;
    request.item = &item;
    request.handler = this;
    request.ownPage = ownPage;
    request.pages.push_back(SheetPage::Own);
    const SheetOutcome outcome = sheets->runSheet(request);
    if (outcome == SheetOutcome::NoPage)
        return std::nullopt;
    return outcome == SheetOutcome::Ok;
}

bool ItemHandler::editDocumentation(WithUndo withUndo)
{
    ScriptDocument& document = *getDocument();
    ScriptItem* root = document.getScript();
    ScriptItem* item = root ? root->find(getItemId()) : nullptr;
    if (!item)
        return false;
    // Checked before the sheet host, so the warning is logged even when there are no windows.
    if (!dynamic_cast<Playable*>(item)) {
        logWarn(log, L"Attempt to edit documentation for non-documentable item %d of type %s", getItemId(),
            item->getRuntimeClass().name);
        return false;
    }
    PropertySheetHost* sheets = getHost().getSheetHost();
    if (!sheets)
        return false;
    std::shared_ptr<Undo> undo;
    if (withUndo == WithUndo::Yes)
        undo = std::make_shared<RestoreUndo>(item, Undo::Chained::No);
    SheetRequest request;
    request.caption = format(DOCUMENTATION_CAPTION, item->getId());
    request.item = item;
    request.handler = this;
    request.pages.push_back(SheetPage::Documentation);
    // Only OK commits; after Cancel the snapshot is dropped, yet the views are still updated and
    // the result is true.
    if (sheets->runSheet(request) == SheetOutcome::Ok)
        commitSheet(document, *sheets, *item, std::move(undo));
    document.updateViews(HINT_ITEM_CHANGED, nullptr);
    return true;
}

} // namespace ostrel
