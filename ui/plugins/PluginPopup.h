#pragma once
// A plug-in's page in a window of its own ("Ostrel Popup Window"), as a reference provider opens:
// the options name the plug-in first, then "width=<n>" and "height=<n>" (500 each unless given),
// separated by commas. The window deletes itself when closed. GUI thread only.

#include <QWidget>

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel {

class PluginView;

class PluginPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr std::wstring_view TITLE = L"Ostrel Popup Window";
    static constexpr int DEFAULT_SIZE = 500;
    static constexpr std::wstring_view DEFAULT_PAGE = L"index.html";

    struct Options {
        std::wstring plugin;
        int width = DEFAULT_SIZE;
        int height = DEFAULT_SIZE;
    };
    // The options' plug-in and size; parts that do not parse are logged and left at their default.
    [[nodiscard]] static Options parseOptions(const std::wstring& options);

    // Shows the page (a file of the plug-in's folder) in a client area of the options' size.
    PluginPopup(const Options& options, const std::filesystem::path& page, QWidget* owner);

    [[nodiscard]] PluginView& view() { return *m_view; }

private:
    PluginView* m_view = nullptr;
};

} // namespace ostrel
