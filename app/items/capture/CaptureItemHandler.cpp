/*
 * Labels the tree node of a captured image by its name and copies the image to the installed
 * clipboard on command. Copying decodes the item's bytes afresh; a failure is logged at the step
 * where it occurs and returned as false, which onCommand turns into a message to the user.
 */
#include "app/items/capture/CaptureItemHandler.h"

#include "app/items/capture/CaptureItem.h"
#include "app/items/capture/ImageClipboard.h"
#include "app/tree/HandlerRegistry.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(CaptureItem, CaptureItemHandler)

CaptureItemHandler::CaptureItemHandler(HandlerFactory& factory, CaptureItem& capture)
    : ItemHandler(factory, capture, DESCRIPTION)
    , m_capture(capture)
{
    updateLabel();
}

bool CaptureItemHandler::onCommand(unsigned command)
{
    if (command != COMMAND_COPY)
        return ItemHandler::onCommand(command);
    if (!copyToClipboard(m_capture))
        static_cast<void>(MiscUtils::showMessage(std::wstring(COPY_FAILED), MessageStyle::OK));
    // The command counts as handled even when the copy failed, since the user has been told by
    // then.
    return true;
}

void CaptureItemHandler::updateLabel()
{
    m_label
        = m_capture.getName().empty() ? std::wstring(L"Captured Image") : format(L"Image - %s", m_capture.getName());
}

bool CaptureItemHandler::copyToClipboard(const CaptureItem& capture)
{
    ImageClipboard* clipboard = ImageClipboard::instance();
    const screen::Picture picture = capture.loadImage();
    // The image is checked before the clipboard, so an item without an image logs this error even
    // when no clipboard is installed.
    if (picture.isNull()) {
        logError(CaptureItem::log, L"Error creating bitmap for clipboard copy: 0x%x", 0L);
        return false;
    }
    if (!clipboard || !clipboard->setImage(picture)) {
        logError(CaptureItem::log, L"Error setting data on clipboard: 0x%x", 0L);
        return false;
    }
    return true;
}

} // namespace ostrel
