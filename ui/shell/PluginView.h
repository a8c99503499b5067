#pragma once
// A plug-in's docked view: a page of the plug-in's own folder, shown in a tab of a docking bar.
// The saved layout knows it by the plug-in's name.

#include "ui/toolkit/CTabView.h"

#include <QWebEngineView>

#include <filesystem>
#include <string>

namespace ostrel {

class PluginView : public QWebEngineView, public IPluginView {
    Q_OBJECT
public:
    explicit PluginView(std::wstring pluginName, QWidget* parent = nullptr);

    [[nodiscard]] std::wstring getPluginName() const override { return m_pluginName; }
    void setPluginName(const std::wstring& name) override { m_pluginName = name; }

    // Shows the file (a page of the plug-in's folder).
    void setSource(const std::filesystem::path& file);
    [[nodiscard]] const std::filesystem::path& source() const { return m_source; }

private:
    std::wstring m_pluginName;
    std::filesystem::path m_source;
};

} // namespace ostrel
