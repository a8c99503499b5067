#pragma once
// The node of a save item, e-mail items included (they are save items sending by mail): where the
// item writes or whom it mails, and whether it writes the HTML report.

#include "app/tree/ItemHandler.h"

namespace ostrel {

class SaveItem;

class SaveItemHandler : public ItemHandler {
public:
    static constexpr int IMAGE_FILE = 27;
    static constexpr int IMAGE_EMAIL = 64;
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::SAVE, .image = IMAGE_FILE, .play = PlayCommand::PlayItem
    };

    SaveItemHandler(HandlerFactory& factory, SaveItem& item);

    // The file image, or the mail image for an item sending by mail.
    [[nodiscard]] int getImageIndex() override;
    // The recipients for mail, else the file and whether it is appended to and shown after saving.
    void updateLabel() override;

private:
    SaveItem& m_item;
};

} // namespace ostrel
