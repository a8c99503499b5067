// The view as a window of the desktop: whether keys typed now reach its page, and the captions of
// its window for the window caption check, and its windows' ids on the X11 display.
#include "ui/browser/CBrowserView.h"

#include "ui/toolkit/WindowHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

namespace ostrel {

namespace {

void addCaptions(const QWidget& top, std::vector<std::wstring>& captions)
{
    captions.push_back(top.windowTitle().toStdWString());
    for (const QAbstractButton* button : top.findChildren<QAbstractButton*>())
        captions.push_back(button->text().toStdWString());
    for (const QLabel* label : top.findChildren<QLabel*>())
        captions.push_back(label->text().toStdWString());
    for (const QLineEdit* edit : top.findChildren<QLineEdit*>())
        captions.push_back(edit->text().toStdWString());
}

} // namespace

bool CBrowserView::hasKeyboardFocus()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return true;
    const QWidget* top = window();
    return top && top->isActiveWindow();
}

std::vector<std::wstring> CBrowserView::getWindowCaptions()
{
    std::vector<std::wstring> captions;
    const QWidget* top = window();
    if (!top)
        return captions;
    addCaptions(*top, captions);
    // Dialogs over the window are windows of their own whose parent chain leads to it.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget != top && widget->isVisible() && widget->parentWidget() && widget->parentWidget()->window() == top)
            addCaptions(*widget, captions);
    return captions;
}

std::vector<std::uint32_t> CBrowserView::getDesktopWindowIds()
{
    std::vector<std::uint32_t> ids;
    const QWidget* top = window();
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || !top || !top->isVisible()
        || top->internalWinId() == 0)
        return ids;
    ids.push_back(static_cast<std::uint32_t>(top->internalWinId()));
    // A pane or tool bar floated out of the window is a tool window of its own on the desktop.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget != top && widget->isVisible() && widget->windowType() == Qt::Tool && widget->internalWinId() != 0
            && widget->parentWidget() && widget->parentWidget()->window() == top)
            ids.push_back(static_cast<std::uint32_t>(widget->internalWinId()));
    return ids;
}

void CBrowserView::bringWindowToFront()
{
    MiscUtils::raiseWindow(this);
    setFocus();
}

} // namespace ostrel
