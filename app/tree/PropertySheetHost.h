#pragma once
// What the property sheet algorithm of the item handlers asks of the windows: build the sheet
// from a list of pages, run it modally and say how it ended, mark the document changed, and the
// other modal windows of items (the dependencies dialog, the spider's plan). The
// handlers decide what the sheet holds and what OK and Cancel do to the script and its undo
// stack; the windows only make and show the pages. A program without windows has no host, and
// its handlers show no sheet.

#include <string>
#include <vector>

namespace ostrel {

class ItemHandler;
class Playable;
class ScriptItem;
class SpiderItem;

// The pages a sheet can hold besides the item's own one.
enum class SheetPage {
    Own, // the page the handler names (ItemHandler::createPropertiesPage)
    Playing, // time-out, target window, responses and errors of a playable item
    Documentation, // the name and documentation of a playable item
};

// One sheet to show. The item and handler live until runSheet returns.
struct SheetRequest {
    std::wstring caption;
    ScriptItem* item = nullptr;
    // Supplies the own page.
    ItemHandler* handler = nullptr;
    // The own page's template id; 0 when the sheet holds no own page.
    int ownPage = 0;
    std::vector<SheetPage> pages;
    // The handler asks for a sizing border whatever its page says.
    bool resizable = false;
    // The index into pages of the page shown first.
    int firstPage = 0;
    // The documentation page gives the focus to the notes instead of the name.
    bool focusNotes = false;
};

enum class SheetOutcome {
    Ok,
    Cancel,
    NoPage, // the windows know no page of that template id: nothing was shown
};

class PropertySheetHost {
public:
    virtual ~PropertySheetHost() = default;
    // Shows the sheet modally on the GUI thread. The pages read the item when they are first
    // shown and write it only when the sheet ends with OK.
    virtual SheetOutcome runSheet(const SheetRequest& request) = 0;
    // The document holding the handlers' items has unsaved changes.
    virtual void setDocumentModified() = 0;
    // The dialog that edits the files the item depends on (its source location); true on OK,
    // after the item was changed.
    virtual bool editDependencies(Playable& item) = 0;
    // The spider's executed and pending actions, following its crawl while it is shown.
    virtual void showSpiderPlan(SpiderItem& spider) = 0;
};

} // namespace ostrel
