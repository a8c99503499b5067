#include "app/items/capture/ScreenShotHandler.h"

#include "app/items/capture/ScreenShot.h"
#include "app/tree/HandlerRegistry.h"
#include "base/Text.h"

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

void ScreenShotHandler::updateLabel()
{
    m_label = isManualReview() ? L"Manual Review" : L"Screen Shot";
    if (!m_shot.getLabel().empty())
        m_label += format(L" - %s", m_shot.getLabel());
}

} // namespace ostrel
