/*
 * Turns the image of a browser's page or of the desktop into a CaptureResult: both paths end in
 * resultOf(), but a browser failure becomes an empty result while an exception from the desktop
 * grab reaches the caller.
 */
#include "app/items/capture/WindowCapture.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "platform/screen/DesktopGrab.h"

namespace ostrel {

namespace {
log4cpp::Category& windowCaptureLog = logCategory("AppUtils");

CaptureResult resultOf(screen::Picture picture)
{
    CaptureResult result;
    // Read before the move below, after which the picture's size can no longer be relied on. Left
    // and top stay 0, so a 1280 x 720 picture gives (0,0,1280,720).
    result.right = picture.width();
    result.bottom = picture.height();
    result.picture = std::move(picture);
    logDebug(windowCaptureLog, L"Window Rect is (%d,%d,%d,%d)", result.left, result.top, result.right, result.bottom);
    return result;
}
} // namespace

std::optional<CaptureResult> WindowCapture::captureWindowRegion(Browser& browser, bool wholePage)
{
    PageCapability* screenshots = browser.as<PageCapability>();
    // A missing capability returns without a log line, unlike the failures below.
    if (!screenshots)
        return std::nullopt;
    try {
        screen::Picture picture = screen::Picture::decode(
            screenshots->captureScreenshot(wholePage ? ScreenshotArea::WholePage : ScreenshotArea::Viewport));
        if (picture.isNull()) {
            logError(windowCaptureLog, L"Unable to capture screenshot: error 0x%x", 0L);
            return std::nullopt;
        }
        return resultOf(std::move(picture));
    } catch (const std::exception& error) {
        logError(windowCaptureLog, L"Unable to capture screenshot: %s", fromUtf8(error.what()));
        return std::nullopt;
    }
}

CaptureResult WindowCapture::captureDesktop() { return resultOf(screen::DesktopGrab::grabDesktop()); }

} // namespace ostrel
