#include "app/browserhost/PopupCloseRecording.h"

#include "app/browserhost/RecordingHost.h"
#include "core/browser/WindowControlItem.h"
#include "core/model/ScriptDocument.h"

#include <regex>

namespace ostrel {

namespace {
// The name a window opened without one is known by: no later run gives it the same.
const std::wregex UNNAMED_WINDOW(L"_No__Name:[0-9]*");
// The target that opens a new window without a name.
constexpr std::wstring_view NEW_WINDOW = L"_blank";
} // namespace

void recordPopupClosed(ScriptDocument& document, const std::wstring& windowName)
{
    auto item = std::make_unique<WindowControlItem>(&document);
    if (!windowName.empty() && windowName != NEW_WINDOW && !std::regex_match(windowName, UNNAMED_WINDOW))
        item->setTargetWindow(windowName);
    static_cast<void>(addRecordedItem(document, std::move(item)));
}

} // namespace ostrel
