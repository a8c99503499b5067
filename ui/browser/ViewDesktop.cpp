// The view as a window of the desktop: whether keys typed now reach its page, and the captions of
// its window for the window caption check.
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

void CBrowserView::bringWindowToFront()
{
    MiscUtils::raiseWindow(this);
    setFocus();
}

} // namespace ostrel
