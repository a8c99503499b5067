#pragma once
// The node of a screen shot or a manual review item: "Screen Shot", "Manual Review" or, for a
// picture of another item's graph, "Response Graph (Item <id>)", followed by
// " - <label>" when the item has one.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class ScreenShot;

class ScreenShotHandler : public ItemHandler {
public:
    static constexpr int IMAGE_MANUAL_REVIEW = 89;
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::SCREEN_SHOT, .pageId = 234, .image = 38, .play = PlayCommand::PlayItem
    };

    ScreenShotHandler(HandlerFactory& factory, ScreenShot& shot);

    // The review image for a manual review item still flagged for review.
    [[nodiscard]] int getImageIndex() override;
    void updateLabel() override;
    // A manual review item's sheet opens on its documentation page, in the review notes.
    void prepareSheet(SheetRequest& request) override;

private:
    [[nodiscard]] bool isManualReview() const;

    ScreenShot& m_shot;
};

} // namespace ostrel
