/*
 * Looks up a visible widget by role or by exact title and hands it out wrapped in a
 * WidgetClickWindow, or gives null.
 */
#include "ui/shell/FrameClickWindows.h"

#include "ui/shell/WidgetClickWindow.h"

#include <QApplication>
#include <QThread>

namespace ostrel {

namespace {

bool onGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

} // namespace

FrameClickWindows::FrameClickWindows(QWidget& window, QWidget& scriptTree)
    : QObject(&window)
    , m_window(&window)
    , m_scriptTree(&scriptTree)
{
    ProgramWindows::install(this);
}

FrameClickWindows::~FrameClickWindows()
{
    // Clears the registration only while it is still this object's own, so a finder installed
    // later stays in place.
    if (ProgramWindows::instance() == this)
        ProgramWindows::install(nullptr);
}

std::unique_ptr<ClickWindow> FrameClickWindows::find(Window window)
{
    if (!onGuiThread())
        return nullptr;
    QWidget* widget = window == Window::Main ? m_window.data() : m_scriptTree.data();
    // The QPointer reads null once its widget is destroyed, so a deleted script tree counts as not
    // found.
    if (!widget || !widget->isVisible())
        return nullptr;
    return std::make_unique<WidgetClickWindow>(*widget);
}

std::unique_ptr<ClickWindow> FrameClickWindows::findTitled(const std::wstring& title)
{
    if (!onGuiThread())
        return nullptr;
    const QString wanted = QString::fromStdWString(title);
    // The first visible match wins when several windows share a title.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == wanted)
            return std::make_unique<WidgetClickWindow>(*window);
    return nullptr;
}

} // namespace ostrel
