#pragma once
// The node of a captured image: "Captured Image" or "Image - <name>"; its sheet shows the image
// and its popup copies it to the clipboard.

#include "app/tree/ItemHandler.h"

#include <string_view>

namespace ostrel {

class CaptureItem;

class CaptureItemHandler : public ItemHandler {
public:
    static constexpr unsigned COMMAND_COPY = 32861;
    static constexpr Description DESCRIPTION { .menuId = itemmenus::CAPTURE, .pageId = 235, .image = 39 };
    static constexpr std::wstring_view COPY_FAILED
        = L"An error occurred while copying your item to the clipboard.\r\n\r\nPlease enable and check the log "
          L"file for mor details if the error persists.";

    CaptureItemHandler(HandlerFactory& factory, CaptureItem& capture);

    // Copy to Clipboard.
    bool onCommand(unsigned command) override;
    void updateLabel() override;

    // Puts the image on the installed clipboard; false when there is none or no image.
    [[nodiscard]] static bool copyToClipboard(const CaptureItem& capture);

private:
    CaptureItem& m_capture;
};

} // namespace ostrel
