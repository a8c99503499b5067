/*
 * Derives a tree node's caption and image from the source, label and review flag of the screen
 * shot it stands for, and its sheet's first page from the item's type alone.
 */
#include "app/items/capture/ScreenShotHandler.h"

#include "app/items/capture/ScreenShot.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/PropertySheetHost.h"
#include "base/Text.h"

#include <algorithm>

namespace ostrel {

OSTREL_REGISTER_HANDLER(ScreenShot, ScreenShotHandler)

ScreenShotHandler::ScreenShotHandler(HandlerFactory& factory, ScreenShot& shot)
    : ItemHandler(factory, shot, DESCRIPTION)
    , m_shot(shot)
{
    updateLabel();
}

bool ScreenShotHandler::isManualReview() const
{
    return dynamic_cast<const ManualReviewItem*>(&m_shot) && m_shot.getFlagForReview();
}

int ScreenShotHandler::getImageIndex() { return isManualReview() ? IMAGE_MANUAL_REVIEW : DESCRIPTION.image; }

void ScreenShotHandler::prepareSheet(SheetRequest& request)
{
    if (!dynamic_cast<const ManualReviewItem*>(&m_shot) || request.ownPage == 0)
        return;
    const auto documentation = std::find(request.pages.begin(), request.pages.end(), SheetPage::Documentation);
    if (documentation == request.pages.end())
        return;
    // An index into request.pages, so with the documentation page third in the list it is 2.
    request.firstPage = static_cast<int>(documentation - request.pages.begin());
    request.focusNotes = true;
}

// A graph source replaces the manual review wording too: source item 12 with the label Login gives
// "Response Graph (Item 12) - Login".
void ScreenShotHandler::updateLabel()
{
    m_label = isManualReview() ? L"Manual Review" : L"Screen Shot";
    if (m_shot.getSource() == ScreenShot::SOURCE_GRAPH)
        m_label = format(L"Response Graph (Item %s)", m_shot.getSourceItemId());
    if (!m_shot.getLabel().empty())
        m_label += format(L" - %s", m_shot.getLabel());
}

} // namespace ostrel
