#pragma once
// What the Recording state needs of the program's document beyond ScriptDocument: the browse
// signals the browser host fires, the step that receives recorded items, the record mode, and the
// forms of each page as they were when it loaded. The document implements it; the Recording state
// finds it on its engine's document.

#include "core/model/Forward.h"
#include "core/model/LazySignal.h"

#include <memory>
#include <string_view>

namespace ostrel {

class BrowseContext;
class LoadedFormStates;
class Step;

class RecordingHost {
public:
    using BrowseSignal = LazySignal<void(std::shared_ptr<BrowseContext>)>;

    virtual ~RecordingHost() = default;

    // A browse started (fired by the browser host while recording).
    [[nodiscard]] virtual BrowseSignal& getNewBrowseSignal() = 0;
    // A page element event that loaded nothing (fired by the browser host while recording).
    [[nodiscard]] virtual BrowseSignal& getPassiveNavigationSignal() = 0;
    // The step recorded items go to; null when there is none.
    [[nodiscard]] virtual Step* getRecordingStep() = 0;
    // Navigations (with form populators) are recorded instead of requests.
    [[nodiscard]] virtual bool isNavigationRecordMode() const = 0;
    // The keys that force navigation recording (Ctrl and Alt) are held down now.
    [[nodiscard]] virtual bool areRecordKeysHeld() const = 0;
    // Every browser of the document starts a new browse.
    virtual void resetBrowsers() = 0;
    // The tree views forget the item and its subtree (it has left the script).
    virtual void forgetItem(ScriptItem& item) = 0;
    virtual void setModifiedFlag(bool modified = true) = 0;
    // Sets every automatic variable from the current page.
    virtual void updateAutomaticVariables() = 0;
    // The forms of each browser's page as they were when it loaded.
    [[nodiscard]] virtual LoadedFormStates& getLoadedFormStates() = 0;
};

// Adds the item to the recording step while the document's engine records, marks the document
// modified and tells its views; null (the item dropped) when nothing records or no step takes it.
ScriptItem* addRecordedItem(ScriptDocument& document, std::unique_ptr<ScriptItem> item);

} // namespace ostrel
