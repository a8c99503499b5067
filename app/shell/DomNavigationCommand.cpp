/*
 * Adds a click on one element of the page to the recording step as a Navigation. The element is
 * found again from its place, a click event is captured for it into a BrowseContext, and the
 * Navigation captures itself from that context. A failure on this path shows a message, whereas a
 * missing recording step is just logged.
 */
#include "app/shell/DomNavigationCommand.h"

#include "app/browserhost/RecordingHost.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/DomPageReader.h"
#include "app/tree/DeleteUndo.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowseEvent.h"
#include "core/browser/BrowseEventCapture.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "core/browser/Navigation.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/Step.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/PreferenceSource.h"

namespace ostrel {

log4cpp::Category& DomNavigationCommand::log = logCategory("TagHandler");

Navigation* DomNavigationCommand::run(
    PlayDocument& document, RecordingHost& recording, Browser& browser, const DomPlace& place)
{
    std::unique_ptr<Navigation> navigation;
    try {
        const std::optional<ElementHandle> element
            = browser.require<PageCapability>(BrowserCapability::Elements)
                  .evaluateElement(place.frame, DomPageReader::locateExpression(place));
        if (element) {
            auto context = std::make_shared<BrowseContext>(&browser, document.getPreferences());
            // The event is set first, so that the constructor and capture() both receive a context
            // that already carries the click.
            context->setEvent(captureBrowseEvent(browser, *element, L"click"));
            navigation = std::make_unique<Navigation>(&document, context);
            if (!navigation->capture(context))
                navigation.reset();
        }
    } catch (const GenericException& error) {
        logWarn(log, L"Navigation not captured: %s", error.getMessage());
        // The exception may come from capture(), when the Navigation already exists. Without the
        // reset, a half-captured one would pass the test below and be added to the step.
        navigation.reset();
    }
    if (!navigation) {
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(NOT_CAPTURED), MessageStyle::OK | MessageStyle::ICON_WARNING));
        return nullptr;
    }
    Step* step = recording.getRecordingStep();
    if (!step) {
        logWarn(log, NO_STEP);
        return nullptr;
    }
    auto* added = static_cast<Navigation*>(step->addItem(std::move(navigation)));
    document.addUndo(std::make_shared<DeleteUndo>(added->getId(), Undo::Chained::No));
    recording.setModifiedFlag(true);
    document.updateViews(hints::ITEM_ADDED, added);
    return added;
}

} // namespace ostrel
