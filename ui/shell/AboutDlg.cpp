/*
 * Builds the About dialog: icon, version, build date, acknowledgements and web link at the top,
 * then a scrollable licence notice and an OK button. The texts come from static functions that
 * need no dialog, and the constructor only lays them out. Widgets get object names so that they
 * can be found from outside.
 */
#include "ui/shell/AboutDlg.h"

#include "core/model/Version.h"
#include "ui/toolkit/SmallControls.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ostrel {

namespace {

constexpr int ICON_SIZE = 48;

// The program's icon: the window's when the desktop gave it one, else the program's own mark in
// the splash window's colours.
QPixmap programIcon()
{
    // The window icon is set on the application, so this must run after that has been done;
    // otherwise the drawn mark is used.
    const QIcon windowIcon = QApplication::windowIcon();
    if (!windowIcon.isNull())
        return windowIcon.pixmap(ICON_SIZE, ICON_SIZE);
    QPixmap icon(ICON_SIZE, ICON_SIZE);
    // A new QPixmap has undefined contents; without this fill the corners outside the rounded
    // square could show anything.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(24, 58, 94));
    // Inset by one pixel on each side (1 to 47 of 48), which leaves the smoothed edge room inside
    // the pixmap. The pen is off here and set afterwards for the letter, so the square gets no
    // outline.
    painter.drawRoundedRect(QRectF(1, 1, ICON_SIZE - 2, ICON_SIZE - 2), 8, 8);
    painter.setPen(QColor(240, 244, 248));
    QFont font = painter.font();
    // Sized in pixels, not points, so the letter keeps its proportion to the 48-pixel square
    // whatever the screen's resolution.
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, ICON_SIZE, ICON_SIZE), Qt::AlignCenter, QStringLiteral("O"));
    return icon;
}

QLabel* namedLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

const QString& CAboutDlg::acknowledgements()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QString text
        = QStringLiteral("Ostrel is built on Qt and Qt WebEngine, Chromium, Boost, libcurl, libxml2 and libxslt, "
                         "poppler, QScintilla, unixODBC, zlib and minizip, nlohmann/json and log4cpp. "
                         "Thanks to their authors.");
    return text;
}

const QString& CAboutDlg::loggingLicenceNotice()
{
    static const QString text = QStringLiteral(
        "This program uses log4cpp, which is free software: you can redistribute it and/or modify it "
        "under the terms of the GNU Lesser General Public License as published by the Free Software "
        "Foundation, version 2.1 or (at your option) any later version. log4cpp is distributed in the "
        "hope that it will be useful, but WITHOUT ANY WARRANTY; without even the implied warranty of "
        "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU Lesser General Public License "
        "for more details. The source of log4cpp is available from https://log4cpp.sourceforge.net/.");
    return text;
}

// The compiler fills in the date when it compiles this source file, so a build that does not
// recompile it keeps the earlier date.
QString CAboutDlg::buildDateText()
{
    // The compiler's date ("Mar  5 2024") with the padding of one-digit days taken out.
    return QStringLiteral("Built on %1").arg(QString::fromLatin1(__DATE__).simplified());
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(tr("About Ostrel"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(programIcon());
    icon->setAlignment(Qt::AlignTop);

    auto* heading = new QVBoxLayout;
    heading->addWidget(namedLabel(QStringLiteral("Ostrel %1").arg(QString::fromLatin1(VERSION_TEXT)), "version", this));
    heading->addWidget(namedLabel(buildDateText(), "buildDate", this));
    auto* acknowledged = namedLabel(acknowledgements(), "acknowledgements", this);
    // Without wrapping, this long line would set the dialog's minimum width.
    acknowledged->setWordWrap(true);
    heading->addWidget(acknowledged);
    m_link = new CWebLink(QString::fromLatin1(WEB_SITE), this);
    m_link->setObjectName(QStringLiteral("webLink"));
    heading->addWidget(m_link);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    // The stretch of 1 gives spare width to the texts, while the icon keeps its own. Adding the
    // heading here also hands its ownership to the outer layout.
    top->addLayout(heading, 1);

    // The notice is long: a read-only text the reader may scroll and copy.
    auto* notice = new QPlainTextEdit(loggingLicenceNotice(), this);
    notice->setObjectName(QStringLiteral("licenceNotice"));
    notice->setReadOnly(true);
    notice->setMinimumHeight(90);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(notice);
    layout->addWidget(buttons);
    // Must come last: sizeHint() counts only what the layout already holds. The width is a
    // starting value, and the user can still resize the dialog.
    resize(460, sizeHint().height());
}

} // namespace ostrel
