/*
 * Runs a screen shot item outside the script, takes the capture it produced and copies that to the
 * clipboard, ending in one message for success or failure. The clipboard and chart painter are
 * installed as program-wide instances by the constructor and withdrawn by the destructor, so
 * captured images can use them as long as this object lives.
 */
#include "ui/shell/FrameScreenShots.h"

#include "app/items/capture/CaptureItem.h"
#include "app/items/capture/CaptureItemHandler.h"
#include "app/items/capture/ChartPictures.h"
#include "app/items/capture/ImageClipboard.h"
#include "app/items/capture/ScreenShot.h"
#include "app/shell/PreferenceTable.h"
#include "base/GenericException.h"
#include "core/model/MiscUtils.h"
#include "core/model/PreferenceSource.h"
#include "ui/chart/ChartPicturePainter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <string_view>

namespace ostrel {

namespace {
constexpr std::wstring_view CAPTURED = L"Browser screen shot successfully captured to clipboard!";
constexpr std::wstring_view MANUAL_LABEL = L"Screenshot";
} // namespace

// The window system's clipboard; the picture goes there as PNG-decoded image data.
class QtImageClipboard : public ImageClipboard {
public:
    [[nodiscard]] bool setImage(const screen::Picture& picture) override
    {
        // The picture travels as PNG bytes, which QImage decodes again. No bytes or a failed
        // decode returns false before the clipboard is touched, so its former content stays.
        const std::vector<std::uint8_t> png = picture.encode(screen::ImageFormat::Png);
        QImage image;
        if (png.empty() || !image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"))
            return false;
        QGuiApplication::clipboard()->setImage(image);
        return true;
    }
};

FrameScreenShots::FrameScreenShots(ScriptDocument& document, PreferenceSource& preferences, QObject* window)
    : QObject(window)
    , m_document(document)
    , m_preferences(preferences)
    , m_clipboard(std::make_unique<QtImageClipboard>())
    , m_charts(std::make_unique<ChartPicturePainter>())
{
    ImageClipboard::install(m_clipboard.get());
    ChartPictures::install(m_charts.get());
}

FrameScreenShots::~FrameScreenShots()
{
    // Withdraws only its own instance: if another one has been installed since, that one stays in
    // use. The members are destroyed after this body, so no pointer to them is left behind.
    if (ImageClipboard::instance() == m_clipboard.get())
        ImageClipboard::install(nullptr);
    if (ChartPictures::instance() == m_charts.get())
        ChartPictures::install(nullptr);
}

void FrameScreenShots::capture(int percent)
{
    ScreenShot shot(&m_document);
    shot.setLabel(std::wstring(MANUAL_LABEL));
    shot.setScalingPercent(percent);
    // Without a stored preference the default 1 applies and the picture is labelled; only 0 turns
    // the label off.
    shot.setAddLabel(m_preferences.getInt(prefs::LABEL_MANUAL_SCREEN_SHOTS, 1) != 0);
    shot.setPostResult(false);
    try {
        static_cast<void>(shot.execute());
    } catch (const GenericException& error) {
        static_cast<void>(MiscUtils::showMessage(error.getMessage(), MessageStyle::OK | MessageStyle::ICON_ERROR));
        return;
    }
    const auto& children = shot.getSubItems();
    // The capture is the shot's first sub-item. It belongs to `shot`, so it must be copied before
    // this method returns; no sub-item, or one of another type, counts as a failed copy.
    const auto* capture = children.empty() ? nullptr : dynamic_cast<const CaptureItem*>(children.front().get());
    if (!capture || !CaptureItemHandler::copyToClipboard(*capture)) {
        static_cast<void>(MiscUtils::showMessage(
            std::wstring(CaptureItemHandler::COPY_FAILED), MessageStyle::OK | MessageStyle::ICON_ERROR));
        return;
    }
    static_cast<void>(
        MiscUtils::showMessage(std::wstring(CAPTURED), MessageStyle::OK | MessageStyle::ICON_INFORMATION));
}

} // namespace ostrel
