/*
 * Adds a click item at a screen point to the step being recorded. A properties page that is never
 * shown works out the item's data from the point; the item then gets its release position and, for
 * a popup, its target window. Only then does it join the step, followed by the undo entry, the
 * modified flag and the view update. Until that point an early return leaves the document
 * unchanged.
 */
#include "ui/shell/ClickCaptureCommand.h"

#include "app/browserhost/RecordingHost.h"
#include "app/shell/DocumentHints.h"
#include "app/tree/DeleteUndo.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/BrowserDocument.h"
#include "core/browser/BrowserList.h"
#include "core/browser/ClickItem.h"
#include "core/browser/PageCapability.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/Step.h"
#include "ui/browser/CBrowserView.h"
#include "ui/items/ClickItemPropertiesDlg.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace ostrel {

log4cpp::Category& ClickCaptureCommand::log = logCategory("COstrelView");

ClickCaptureCommand::ClickCaptureCommand(PlayDocument& document, RecordingHost& recording)
    : m_document(document)
    , m_recording(recording)
{
}

ClickItem* ClickCaptureCommand::run(QPoint screen)
{
    // The active browser, the primary one when none is.
    Browser* active = m_document.getActiveBrowser();
    // A null active browser fails this cast too, so active can be used below without another test.
    if (!dynamic_cast<CBrowserView*>(active))
        return nullptr;
    Step* step = m_recording.getRecordingStep();
    if (!step) {
        logInfo(log, NO_STEP);
        return nullptr;
    }
    auto click = std::make_unique<ClickItem>(&m_document);
    {
        // The click page fills the item as its capture of one point does; it is never shown.
        ClickItemPropertiesDlg page(*click);
        if (!page.initialise())
            return nullptr;
        page.setCaptureMode(ClickItemPropertiesDlg::CaptureMode::SingleDownPoint);
        page.captureAt(screen, true);
        // Copies what the page captured into the item; the page is destroyed at the end of this
        // block, while the item lives on.
        page.saveToItem();
    }
    // Only the press point was captured, so the release is put at the same spot.
    click->setUpPosition(click->getXPosition(), click->getYPosition());
    // A popup is named by its zero-based place in the browser list: the third browser gives 2.
    if (auto* window = active->as<PageCapability>(); window && window->isPopup()) {
        const BrowserList& browsers = *m_document.get<BrowserDocument>().getBrowserList();
        const auto found = std::find(browsers.begin(), browsers.end(), active);
        if (found != browsers.end())
            click->setTargetWindow(
                format(TARGET_BY_POSITION, static_cast<int>(std::distance(browsers.begin(), found))));
    }
    auto* added = static_cast<ClickItem*>(step->addItem(std::move(click)));
    // Comes after addItem() and refers to the item by its id, not by pointer.
    m_document.addUndo(std::make_shared<DeleteUndo>(added->getId(), Undo::Chained::No));
    m_recording.setModifiedFlag(true);
    m_document.updateViews(hints::ITEM_ADDED, added);
    return added;
}

} // namespace ostrel
