#pragma once
// The windows' side of a recorded response's commands: its bytes in the user's editor, the page
// in a viewer window that resolves relative addresses against the request's address, message
// boxes, and the diff program of the preferences. The diff program is started with the two files
// as its arguments, never through a shell, so nothing in a path or a preference becomes a
// command. GUI thread only.

#include "app/tree/ResponseViewHost.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QTextBrowser;

namespace ostrel {

class QtResponseViewHost : public ResponseViewHost {
public:
    // Opens the bytes in the editor in a file with that extension (the main window's own).
    using ContentShower = std::function<bool(const std::string& content, const std::wstring& extension)>;
    using SettingsReader = std::function<DiffSettings()>;

    // The viewer window and the diff programs that outlive a command belong to `mainWindow`.
    QtResponseViewHost(QWidget* mainWindow, ContentShower showContent, SettingsReader diffSettings);

    void showText(const std::string& content, const std::wstring& extension) override;
    void showPage(const std::string& html, const std::wstring& baseUrl) override;
    void showMessage(const std::wstring& text) override;
    [[nodiscard]] DiffSettings getDiffSettings() override;
    [[nodiscard]] std::optional<std::string> runDiff(
        const DiffSettings& settings, std::shared_ptr<TempFile> mine, std::shared_ptr<TempFile> other) override;

    // The window of the last page shown; null before the first.
    [[nodiscard]] QWidget* viewer() const { return m_viewer; }
    [[nodiscard]] QTextBrowser* viewerBrowser() const;

private:
    QPointer<QWidget> m_mainWindow;
    ContentShower m_showContent;
    SettingsReader m_diffSettings;
    QPointer<QWidget> m_viewer;
};

} // namespace ostrel
