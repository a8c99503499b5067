#include "app/browserhost/PopupCloseRecording.h"

#include "app/browserhost/RecordingHost.h"
#include "core/browser/WindowControlItem.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/ScriptDocument.h"

#include <regex>

namespace ostrel {

namespace {
// The document's hint for an item added to the script.
constexpr long HINT_ITEM_ADDED = 4;
// The name a window opened without one is known by: no later run gives it the same.
const std::wregex UNNAMED_WINDOW(L"_No__Name:[0-9]*");
// The target that opens a new window without a name.
constexpr std::wstring_view NEW_WINDOW = L"_blank";
} // namespace

void recordPopupClosed(ScriptDocument& document, const std::wstring& windowName)
{
    auto* play = document.find<PlayDocument>();
    ScriptEngine* engine = play ? play->getScriptEngine() : nullptr;
    auto* host = document.find<RecordingHost>();
    if (!engine || !engine->isRecording() || !host)
        return;
    Step* step = host->getRecordingStep();
    if (!step)
        return;
    auto item = std::make_unique<WindowControlItem>(&document);
    if (!windowName.empty() && windowName != NEW_WINDOW && !std::regex_match(windowName, UNNAMED_WINDOW))
        item->setTargetWindow(windowName);
    ScriptItem* added = step->addItem(std::move(item));
    host->setModifiedFlag();
    document.updateViews(HINT_ITEM_ADDED, added);
}

} // namespace ostrel
