/*
 * Hands a finished script item to the recording step. Engine, host and step are checked in turn
 * before anything changes, so a refusal leaves the script unmodified and the views untold.
 */
#include "app/browserhost/RecordingHost.h"

#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/ScriptDocument.h"

namespace ostrel {

namespace {
// The document's hint for an item added to the script.
constexpr long HINT_RECORDED_ITEM_ADDED = 4;
} // namespace

ScriptItem* addRecordedItem(ScriptDocument& document, std::unique_ptr<ScriptItem> item)
{
    ScriptEngine* engine = playDocumentOf(document).getScriptEngine();
    auto* host = document.find<RecordingHost>();
    if (!engine || !engine->isRecording() || !host)
        return nullptr;
    Step* step = host->getRecordingStep();
    if (!step)
        return nullptr;
    // Ownership goes to the step here; the view update and the caller work with the returned
    // pointer.
    ScriptItem* added = step->addItem(std::move(item));
    host->setModifiedFlag();
    document.updateViews(HINT_RECORDED_ITEM_ADDED, added);
    return added;
}

} // namespace ostrel
