/*
 * Maps a command id to the icon of its tool bar button. toolBarIcon() picks one of three sources:
 * a standard icon of the given style, a desktop theme icon with a drawing as fallback, or a
 * drawing alone. The drawings are small functions on a 16-unit grid, which drawn() runs once per
 * pixel size to build the icon. Later shapes are painted over earlier ones, so the order of the
 * calls inside a drawing matters.
 */
#include "ui/shell/ToolBarIcons.h"

#include "ui/shell/CommandTable.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <functional>

namespace ostrel {

namespace {

using Drawing = std::function<void(QPainter&)>;

constexpr int UNITS = 16; // drawings use a 16 by 16 grid, painted at 16 and 32 pixels

// Colours need no application object and can be constants at namespace scope. Pixmaps do need one,
// so they are made only when an icon is asked for.
const QColor INK(40, 40, 40);
const QColor RECORD_RED(200, 0, 0);
const QColor ADD_GREEN(0, 140, 0);
const QColor PAPER(250, 250, 250);

// Runs the same drawing for each size on a painter scaled by size / UNITS, which is 1 at 16 pixels
// and 2 at 32. The drawing is called twice and has to give the same picture each time.
QIcon drawn(const Drawing& draw)
{
    QIcon icon;
    for (const int size : { UNITS, UNITS * 2 }) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined contents, so the background must be cleared before anything
        // is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(static_cast<qreal>(size) / UNITS, static_cast<qreal>(size) / UNITS);
        draw(painter);
        // Painting ends before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Centres bold text in the box at 80 percent of its height, cut to a whole number: a box of 10
// gives size 8, a box of 12 gives 9. The size is in grid units and grows with the painter's scale.
// The font and pen stay changed afterwards, so a shape drawn next has to set its own pen.
void letter(QPainter& painter, const QRectF& box, const QString& text, const QColor& colour)
{
    QFont font = painter.font();
    font.setPixelSize(static_cast<int>(box.height() * 0.8));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
}

// Fills the lower right corner, from 9 to 15 both ways. It overlaps the badge of newItem(), which
// ends at 11, and is therefore drawn last.
void plus(QPainter& painter)
{
    painter.setPen(QPen(ADD_GREEN, 2));
    painter.drawLine(QPointF(12, 9), QPointF(12, 15));
    painter.drawLine(QPointF(9, 12), QPointF(15, 12));
}

// A badge with the new item's letter and a green plus: the skeleton commands.
QIcon newItem(const QString& text, const QColor& colour)
{
    return drawn([text, colour](QPainter& painter) {
        painter.setPen(QPen(colour.darker(150), 1));
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(1, 1, 10, 10), 2, 2);
        letter(painter, QRectF(1, 1, 10, 10), text, Qt::white);
        plus(painter);
    });
}

// An empty text leaves the dot plain, as for the record command; the record mode command passes a
// letter.
QIcon recordDot(const QString& text)
{
    return drawn([text](QPainter& painter) {
        painter.setPen(QPen(RECORD_RED.darker(150), 1));
        painter.setBrush(RECORD_RED);
        painter.drawEllipse(QRectF(2, 2, 12, 12));
        if (!text.isEmpty())
            letter(painter, QRectF(2, 2, 12, 12), text, Qt::white);
    });
}

// Draws a blank sheet and then calls onPage with the thin INK pen and the PAPER brush still set,
// so the callback changes only what it needs to.
QIcon page(const Drawing& onPage)
{
    return drawn([onPage](QPainter& painter) {
        painter.setPen(QPen(INK, 1));
        painter.setBrush(PAPER);
        // The half units keep thin lines sharp. A pen one unit wide centred on 2.5 covers exactly
        // 2 to 3, while one centred on 2 would be smeared over two pixels by the antialiasing.
        painter.drawRect(QRectF(2.5, 1.5, 11, 13));
        onPage(painter);
    });
}

// The fallback is used when the desktop theme has no icon of that name. It is an argument, so it
// is drawn even when the theme's icon wins.
QIcon themed(const char* name, const QIcon& fallback) { return QIcon::fromTheme(QString::fromLatin1(name), fallback); }

QIcon cutIcon()
{
    return drawn([](QPainter& painter) {
        painter.setPen(QPen(INK, 1.5));
        painter.drawLine(QPointF(4, 1), QPointF(11, 10));
        painter.drawLine(QPointF(12, 1), QPointF(5, 10));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(2, 10, 4, 4));
        painter.drawEllipse(QRectF(10, 10, 4, 4));
    });
}

// The second sheet is filled, so it hides the corner of the first and looks as if it lies on top.
QIcon copyIcon()
{
    return drawn([](QPainter& painter) {
        painter.setPen(QPen(INK, 1));
        painter.setBrush(PAPER);
        painter.drawRect(QRectF(1.5, 1.5, 8, 10));
        painter.drawRect(QRectF(6.5, 4.5, 8, 10));
    });
}

// Board, sheet and clip are painted in that order, each filled to cover what lies under it.
QIcon pasteIcon()
{
    return drawn([](QPainter& painter) {
        painter.setPen(QPen(INK, 1));
        painter.setBrush(QColor(190, 150, 90));
        painter.drawRect(QRectF(2.5, 2.5, 10, 12));
        painter.setBrush(PAPER);
        painter.drawRect(QRectF(6.5, 6.5, 8, 8));
        painter.setBrush(INK);
        painter.drawRect(QRectF(5.5, 1.5, 4, 2));
    });
}

QIcon printIcon()
{
    return drawn([](QPainter& painter) {
        painter.setPen(QPen(INK, 1));
        painter.setBrush(PAPER);
        painter.drawRect(QRectF(4.5, 1.5, 7, 5));
        painter.setBrush(QColor(160, 160, 160));
        painter.drawRect(QRectF(1.5, 6.5, 13, 6));
        painter.setBrush(PAPER);
        // Painted after the body so that the printed sheet comes out in front of it.
        painter.drawRect(QRectF(4.5, 10.5, 7, 4));
    });
}

QIcon screenshotIcon()
{
    return drawn([](QPainter& painter) {
        painter.setPen(QPen(INK, 1));
        painter.setBrush(QColor(90, 90, 90));
        painter.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
        painter.drawRect(QRectF(5.5, 2.5, 5, 2));
        painter.setBrush(QColor(150, 200, 255));
        painter.drawEllipse(QRectF(5, 6, 6, 6));
    });
}

QIcon formIcon()
{
    return page([](QPainter& painter) {
        // The pen set by page() still outlines these boxes; only the fill changes.
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(4.5, 3.5, 7, 2.5));
        painter.drawRect(QRectF(4.5, 7.5, 7, 2.5));
        painter.setBrush(QColor(80, 120, 200));
        painter.drawRect(QRectF(7.5, 11, 4, 2));
    });
}

QIcon assertionIcon()
{
    return drawn([](QPainter& painter) {
        painter.setPen(QPen(ADD_GREEN, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A single path lets the round join apply at the corner (6, 12); two separate lines would
        // have no join there.
        QPainterPath tick;
        tick.moveTo(2, 8);
        tick.lineTo(6, 12);
        tick.lineTo(14, 3);
        painter.drawPath(tick);
    });
}

QIcon variableSetterIcon()
{
    return drawn([](QPainter& painter) {
        painter.setPen(QPen(INK, 1));
        painter.setBrush(QColor(255, 240, 170));
        painter.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 2, 2);
        letter(painter, QRectF(0.5, 2.5, 15, 11), QStringLiteral("x="), INK);
    });
}

QIcon scheduleIcon()
{
    return drawn([](QPainter& painter) {
        painter.setPen(QPen(INK, 1));
        painter.setBrush(PAPER);
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.setPen(QPen(INK, 1.5, Qt::SolidLine, Qt::RoundCap));
        // Both hands start at (8, 8), the centre of a circle that begins at 1.5 and is 13 wide.
        painter.drawLine(QPointF(8, 8), QPointF(8, 4));
        painter.drawLine(QPointF(8, 8), QPointF(11, 9));
    });
}

QIcon timingIcon()
{
    return drawn([](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        const QColor bars[] = { QColor(70, 130, 200), QColor(230, 150, 40), QColor(90, 170, 90) };
        const qreal heights[] = { 6, 11, 8 };
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(bars[i]);
            // Bars start at x = 2, 6.5 and 11 and are 3.5 wide, which leaves gaps of 1. Since y
            // grows downwards, the top is 15 minus the height, so the bar of height 11 runs from 4
            // to 15 and all three stand on the same line.
            painter.drawRect(QRectF(2 + i * 4.5, 15 - heights[i], 3.5, heights[i]));
        }
        // The bars were drawn without a pen, so one is set again for the base line, which goes
        // over their feet.
        painter.setPen(QPen(INK, 1));
        painter.drawLine(QPointF(1, 15), QPointF(15, 15));
    });
}

} // namespace

// Builds the icon anew on each call and keeps none. The style's icons come from the style passed
// in, so a later change of style needs another call.
QIcon toolBarIcon(int id, const QStyle& style)
{
    using namespace commands;
    switch (id) {
    case FILE_NEW:
        return style.standardIcon(QStyle::SP_FileIcon);
    case FILE_OPEN:
        return style.standardIcon(QStyle::SP_DialogOpenButton);
    case FILE_SAVE:
        return style.standardIcon(QStyle::SP_DialogSaveButton);
    case EDIT_CUT:
        return themed("edit-cut", cutIcon());
    case EDIT_COPY:
        return themed("edit-copy", copyIcon());
    case EDIT_PASTE:
        return themed("edit-paste", pasteIcon());
    case FILE_PRINT:
        return themed("document-print", printIcon());
    case APP_ABOUT:
        return style.standardIcon(QStyle::SP_MessageBoxInformation);
    case NEW_SUITE:
        return newItem(QStringLiteral("S"), QColor(120, 80, 170));
    case NEW_TEST:
        return newItem(QStringLiteral("T"), QColor(40, 110, 190));
    case NEW_STEP:
        return newItem(QStringLiteral("s"), QColor(30, 150, 150));
    case RECORD:
        return recordDot({});
    case STOP:
        return style.standardIcon(QStyle::SP_MediaStop);
    case PLAY:
        return style.standardIcon(QStyle::SP_MediaPlay);
    case PLAY_ALL:
        return style.standardIcon(QStyle::SP_MediaSeekForward);
    case REWIND:
        return style.standardIcon(QStyle::SP_MediaSkipBackward);
    case PLAY_SINGLE_REQUEST:
        return style.standardIcon(QStyle::SP_MediaSkipForward);
    case RECORD_MODE:
        return recordDot(QStringLiteral("N"));
    case 32862:
        return screenshotIcon();
    case 32868:
        return formIcon();
    case 32903:
        return assertionIcon();
    case 33022:
        return variableSetterIcon();
    case SCHEDULE:
        return scheduleIcon();
    case 32912:
        return timingIcon();
    case SYNCHRONIZE_CONTENT:
        return style.standardIcon(QStyle::SP_BrowserReload);
    default:
        // An id with no case of its own still gets a visible picture, so its button is not left
        // blank.
        return drawn([](QPainter& painter) {
            painter.setPen(QPen(INK, 1));
            painter.setBrush(QColor(190, 190, 190));
            painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
        });
    }
}

} // namespace ostrel
