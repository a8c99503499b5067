/*
 * Loads a local page into a web view, turning the path into a file URL and keeping it for
 * source().
 */
#include "ui/shell/PluginView.h"

#include <QUrl>

namespace ostrel {

PluginView::PluginView(std::wstring pluginName, QWidget* parent)
    : QWebEngineView(parent)
    , m_pluginName(std::move(pluginName))
{
    setObjectName(QStringLiteral("Plugin"));
}

void PluginView::setSource(const std::filesystem::path& file)
{
    m_source = file;
    load(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

} // namespace ostrel
