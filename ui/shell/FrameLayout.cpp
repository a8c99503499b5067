/*
 * Moves the window's placement between the settings and the QMainWindow, and shares the splitter's
 * height between browser and lower pane. restore() applies size and position only; the maximised
 * state is read separately through savedMaximized(), so the caller must act on it. setViews() has
 * to come before toggleLowerPane(), which dereferences both view pointers unchecked.
 */
#include "ui/shell/FrameLayout.h"

#include "base/Logging.h"
#include "base/Text.h"
#include "platform/settings/Settings.h"
#include "ui/shell/ShellTexts.h"

#include <QMainWindow>
#include <QSplitter>
#include <QTabWidget>

#include <string_view>

namespace ostrel {

namespace {

constexpr std::wstring_view HEIGHT = L"Height";
constexpr std::wstring_view WIDTH = L"Width";
constexpr std::wstring_view STATE = L"State";
constexpr std::wstring_view LEFT = L"Left";
constexpr std::wstring_view TOP = L"Top";
constexpr int STATE_MAXIMIZED = 3;
constexpr int STATE_NORMAL = 1;
constexpr int LOWER_PANE_HEIGHT = 300;
constexpr int SMALL_CLIENT_HEIGHT = 400;
constexpr int SMALL_CLIENT_SPLIT = 100;

} // namespace

FrameLayout::FrameLayout(QMainWindow& window, settings::Settings& settings, log4cpp::Category& log)
    : m_window(window)
    , m_settings(settings)
    , m_log(log)
{
}

void FrameLayout::restore()
{
    using settings::SECTION_MAIN_WINDOW;
    const int width = m_settings.getInt(SECTION_MAIN_WINDOW, WIDTH, 0);
    const int height = m_settings.getInt(SECTION_MAIN_WINDOW, HEIGHT, 0);
    // Missing keys read as 0, so without a complete saved size the window keeps both its present
    // size and its position.
    if (width != 0 && height != 0) {
        m_window.resize(width, height);
        const int left = m_settings.getInt(SECTION_MAIN_WINDOW, LEFT, -1);
        const int top = m_settings.getInt(SECTION_MAIN_WINDOW, TOP, -1);
        // Missing coordinates read as -1; the position is applied only when both are zero or more,
        // while the size set above stands either way.
        if (left >= 0 && top >= 0)
            m_window.move(left, top);
    }
}

bool FrameLayout::savedMaximized() const
{
    return m_settings.getInt(settings::SECTION_MAIN_WINDOW, STATE, STATE_NORMAL) == STATE_MAXIMIZED;
}

void FrameLayout::save()
{
    using settings::SECTION_MAIN_WINDOW;
    // The size of the client area and the position of the frame: what resize() and move() take.
    const QRect placement = m_window.isMaximized() ? m_window.normalGeometry() : m_window.geometry();
    // move() places the frame but geometry() starts at the client area, so the difference is added
    // on saving. With the client at (108, 131) and the frame at (100, 100) the offset is (-8,
    // -31), and 100, 100 is stored.
    const QPoint frameOffset = m_window.frameGeometry().topLeft() - m_window.geometry().topLeft();
    m_settings.setInt(SECTION_MAIN_WINDOW, HEIGHT, placement.height());
    m_settings.setInt(SECTION_MAIN_WINDOW, WIDTH, placement.width());
    m_settings.setInt(SECTION_MAIN_WINDOW, STATE, m_window.isMaximized() ? STATE_MAXIMIZED : STATE_NORMAL);
    m_settings.setInt(SECTION_MAIN_WINDOW, LEFT, placement.x() + frameOffset.x());
    m_settings.setInt(SECTION_MAIN_WINDOW, TOP, placement.y() + frameOffset.y());
    // A failed write to the store is logged and goes no further, so it does not stop the caller.
    try {
        m_settings.sync();
    } catch (const std::exception& e) {
        logError(m_log, L"%s", fromUtf8(e.what()));
    }
}

void FrameLayout::toggleLowerPane(bool keepOpen, const QString& page)
{
    QTabWidget& lowerPane = *m_views.lowerPane;
    if (lowerPane.isHidden()) {
        lowerPane.show();
        const int client = m_views.splitter->height();
        // A client height of 700 gives 400 above and 300 below; one of 350 gives 100 and 250, as
        // subtracting the full pane height would leave the browser almost nothing.
        const int upper = client < SMALL_CLIENT_HEIGHT ? SMALL_CLIENT_SPLIT : client - LOWER_PANE_HEIGHT;
        m_views.splitter->setSizes({ upper, client - upper });
    } else if (!keepOpen) {
        lowerPane.hide();
        return;
    }
    // A caption that matches no tab leaves the current page as it is.
    for (int i = 0; i < lowerPane.count(); ++i)
        if (lowerPane.tabText(i) == page)
            lowerPane.setCurrentIndex(i);
}

} // namespace ostrel
