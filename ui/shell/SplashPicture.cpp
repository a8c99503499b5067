/*
 * Paints the title, the tag line and the version as three centred bands on a fixed-size pixmap,
 * which needs a running GUI application.
 */
#include "ui/shell/SplashPicture.h"

#include "core/model/Version.h"

#include <QFont>
#include <QPainter>

namespace ostrel {

namespace {

constexpr int WIDTH = 420;
constexpr int HEIGHT = 220;
const char* const NAME = "Ostrel";
const char* const TAG_LINE = "Record, play and load-test web sessions";

} // namespace

QPixmap splashPicture()
{
    QPixmap picture(WIDTH, HEIGHT);
    // A new pixmap's pixels are undefined, so the fill has to come before the text.
    picture.fill(QColor(24, 58, 94));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor(240, 244, 248));
    QFont title = painter.font();
    title.setPixelSize(48);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 40, WIDTH, 70), Qt::AlignCenter, QString::fromLatin1(NAME));
    // Copies the painter's current font, which is the bold title font, hence the explicit reset of
    // the weight.
    QFont small = painter.font();
    small.setPixelSize(14);
    small.setBold(false);
    painter.setFont(small);
    painter.drawText(QRect(0, 115, WIDTH, 24), Qt::AlignCenter, QString::fromLatin1(TAG_LINE));
    // Starts at 220 - 40 = 180 and ends at 204, leaving 16 pixels below.
    painter.drawText(QRect(0, HEIGHT - 40, WIDTH, 24), Qt::AlignCenter,
        QStringLiteral("Version %1").arg(QString::fromLatin1(VERSION_TEXT)));
    return picture;
}

} // namespace ostrel
