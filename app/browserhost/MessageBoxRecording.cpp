/*
 * Puts a page's message box into the script first, then copies the item that was added to the
 * browse.
 */
#include "app/browserhost/MessageBoxRecording.h"

#include "app/browserhost/RecordingHost.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/MessageBoxItem.h"
#include "core/browser/MessageBoxResponses.h"
#include "core/model/ScriptDocument.h"

namespace ostrel {

void recordMessageBox(ScriptDocument& document, BrowseContext* context, const PageMessageBox& box)
{
    ScriptItem* item = addRecordedItem(
        document, std::make_unique<MessageBoxItem>(&document, box.text, box.type, MessageBoxItem::RESPONSE_OK));
    // A null item means nothing was recorded, so the browse gets no message either.
    if (item && context)
        context->addMessage(item->clone());
}

} // namespace ostrel
