/*
 * Implements separate helpers for Qt widgets that share no state beyond a log category. Most of
 * the work lies in walking the widget tree: up through parents to find a dialog's owner or test
 * membership, and down through children to find a caption.
 */
#include "ui/toolkit/WindowHelpers.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/RegexUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QWidget>

#include <vector>

namespace ostrel::MiscUtils {

namespace {

log4cpp::Category& helpersLog = logCategory("MiscUtils");

// The first source that applies wins: a label with a window title is known by that title, not by
// its text.
std::wstring captionOf(const QWidget& window)
{
    if (!window.windowTitle().isEmpty())
        return window.windowTitle().toStdWString();
    if (const auto* label = qobject_cast<const QLabel*>(&window))
        return label->text().toStdWString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&window))
        return button->text().toStdWString();
    return {};
}

} // namespace

void raiseWindow(QWidget* window)
{
    if (!window)
        return;
    QWidget* top = window->window();
    top->show();
    top->raise();
    top->activateWindow();
}

QWidget* dialogParent()
{
    const auto goesAway = [](const QWidget& window) {
        const Qt::WindowType type = window.windowType();
        return type == Qt::SplashScreen || type == Qt::ToolTip || type == Qt::Popup;
    };
    QWidget* window = QApplication::activeWindow();
    // Climbs until a lasting window is found: a tool tip over a popup over the main window gives
    // the main window. If the chain ends without one, the search below takes over.
    while (window && goesAway(*window))
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (window)
        return window;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(top) && top->isVisible())
            return top;
    }
    return nullptr;
}

void moveRelative(QWidget& control, const QWidget& reference, int dx, int dy)
{
    const QRect area = reference.geometry();
    // QRect::right() is left + width - 1, hence the + 1. For a reference at left 100 and width 50,
    // dx 10 gives x 160; dx -10 with a control 30 wide gives 60. geometry() is relative to the
    // parent, so both widgets need the same one.
    const int x = dx >= 0 ? area.right() + 1 + dx : area.left() + dx - control.width();
    control.move(x, area.top() + dy);
    control.update();
}

QWidget* searchChildren(QWidget& parent, const std::set<std::wstring>& captions, CaptionMatch match)
{
    // Compiled once and before the walk, so a bad expression throws even when there are no
    // children.
    std::vector<std::pair<std::wstring, boost::wregex>> expressions;
    if (match == CaptionMatch::Regex) {
        for (const std::wstring& caption : captions)
            expressions.emplace_back(caption, compileRegex(caption));
    }
    // Depth first without recursion: a pending stack of children, last child first.
    std::vector<QWidget*> pending;
    const auto pushChildren = [&pending](QWidget& of) {
        // Pushed in reverse because the stack hands out the last entry first; the first child is
        // thus visited first.
        const auto children = of.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(*it);
    };
    pushChildren(parent);
    while (!pending.empty()) {
        QWidget* child = pending.back();
        pending.pop_back();
        const std::wstring caption = captionOf(*child);
        if (!caption.empty()) {
            if (match == CaptionMatch::Exact && captions.count(caption) != 0) {
                logDebug(helpersLog, L"Found child window %s", caption);
                return child;
            }
            for (const auto& [pattern, expression] : expressions) {
                if (boost::regex_match(caption, expression)) {
                    logDebug(helpersLog, L"Expression %s matched window caption %s", pattern, caption);
                    return child;
                }
            }
        }
        pushChildren(*child);
    }
    return nullptr;
}

bool isOstrelWindow(const QWidget& window, const QWidget* mainWindow, const std::set<const QWidget*>& frames)
{
    // `at` is not null inside the loop, so a null mainWindow matches nothing.
    for (const QWidget* at = window.parentWidget(); at; at = at->parentWidget()) {
        logDebug(helpersLog, L"Found parent 0x%x of print window 0x%x", logAddress(at), logAddress(&window));
        if (at == mainWindow || frames.count(at) != 0)
            return true;
    }
    return false;
}

QPixmap loadImage(const std::wstring& path)
{
    QImage image;
    if (!image.load(QString::fromStdWString(path)) || image.isNull())
        throw GenericException(L"Unable to load image from source %s", path);
    QPixmap pixmap = QPixmap::fromImage(image);
    // The mask covers each pixel of exactly that colour, also inside the picture, not just the
    // connected background.
    pixmap.setMask(pixmap.createMaskFromColor(QColor(image.pixel(0, 0)), Qt::MaskInColor));
    return pixmap;
}

} // namespace ostrel::MiscUtils
