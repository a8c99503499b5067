#include "ui/toolkit/TreeIcons.h"

#include "app/tree/ToolImages.h"
#include "base/GenericException.h"
#include "ui/toolkit/WindowHelpers.h"

#include <QPainter>
#include <QPixmap>

namespace ostrel {

namespace {
// A plug-in tool's picture that cannot be read shows as the script host item's own image.
constexpr int SCRIPT_HOST_IMAGE = 30;
// Overlay numbers as the handlers give them: a tool reference, warnings, failures.
constexpr int OVERLAY_EXTERNAL = 1;
constexpr int OVERLAY_WARNINGS = 2;
constexpr int OVERLAY_FAILED = 4;
constexpr int HUE_STEP = 47;
} // namespace

QIcon TreeIcons::icon(int image, int overlay)
{
    if (image < 0)
        return {};
    const qint64 key = (static_cast<qint64>(image) << 8) | (overlay & 0xFF);
    if (const auto found = m_cache.constFind(key); found != m_cache.constEnd())
        return *found;
    if (const std::optional<std::filesystem::path> file = ToolImages::fileOf(image)) {
        // A plug-in tool's picture, its top-left colour transparent; the overlays are not drawn
        // on pictures.
        QIcon picture;
        try {
            picture = QIcon(MiscUtils::loadImage(file->wstring()));
        } catch (const GenericException&) {
            picture = icon(SCRIPT_HOST_IMAGE, overlay);
        }
        m_cache.insert(key, picture);
        return picture;
    }
    QPixmap pixmap(WIDTH, HEIGHT);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(60, 60, 60));
        painter.setBrush(QColor::fromHsv((image * HUE_STEP) % 360, 120, 230));
        painter.drawRoundedRect(QRectF(1.5, 1.5, WIDTH - 3, HEIGHT - 3), 2, 2);
        const QRectF corner(WIDTH - 7, HEIGHT - 7, 6, 6);
        if (overlay == OVERLAY_EXTERNAL) {
            painter.setBrush(QColor(40, 90, 220));
            painter.drawEllipse(corner);
        } else if (overlay == OVERLAY_WARNINGS) {
            painter.setBrush(QColor(240, 200, 0));
            painter.drawEllipse(corner);
        } else if (overlay == OVERLAY_FAILED) {
            painter.setBrush(QColor(210, 30, 30));
            painter.drawEllipse(corner);
        }
    }
    const QIcon result(pixmap);
    m_cache.insert(key, result);
    return result;
}

} // namespace ostrel
