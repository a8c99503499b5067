#include "app/browserhost/MessageBoxRecording.h"

#include "app/browserhost/RecordingHost.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/MessageBoxItem.h"
#include "core/browser/MessageBoxResponses.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/ScriptDocument.h"

namespace ostrel {

namespace {
// The document's hint for an item added to the script.
constexpr long HINT_ITEM_ADDED = 4;
} // namespace

void recordMessageBox(ScriptDocument& document, BrowseContext* context, const PageMessageBox& box)
{
    auto* play = document.find<PlayDocument>();
    ScriptEngine* engine = play ? play->getScriptEngine() : nullptr;
    auto* host = document.find<RecordingHost>();
    if (!engine || !engine->isRecording() || !host)
        return;
    Step* step = host->getRecordingStep();
    if (!step)
        return;
    ScriptItem* item
        = step->addItem(std::make_unique<MessageBoxItem>(&document, box.text, box.type, MessageBoxItem::RESPONSE_OK));
    if (context)
        context->addMessage(item->clone());
    host->setModifiedFlag();
    document.updateViews(HINT_ITEM_ADDED, item);
}

} // namespace ostrel
