/*
 * Keeps the browser's name alone, moved in, and no browser pointer.
 */
#include "ui/plugins/PluginBrowserWindow.h"

namespace ostrel {

PluginBrowserWindow::PluginBrowserWindow(QString browserName)
    : m_name(std::move(browserName))
{
}

} // namespace ostrel
