#pragma once
// Plug-in packages met in the browser: a download whose address ends in ".opz" is held while the
// tester is asked; on yes it is saved to a private temporary folder and installed from there by
// PluginInstaller on a worker thread (which checks the package and asks again with every entry
// listed, the question shown by the GUI thread), on no it is cancelled. Nothing is written into
// the plug-ins folder before the tester agreed. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

class QWebEngineDownloadRequest;

namespace ostrel {

class PreferenceSource;

class PluginPackageOffer : public QObject {
    Q_OBJECT
public:
    static constexpr std::wstring_view QUESTION
        = L"You are downloading a Ostrel Plugin from:\r\n\r\n%s\r\n\r\nPlugins can harm your computer.  You should "
          L"only "
          L"install a plugin\r\nif you trust its source.\r\n\r\nDo you want to install this plugin?";
    static constexpr std::wstring_view DOWNLOAD_FAILED
        = L"Ostrel was unable to download the plugin from the following URL:\r\n\r\n%s\r\n\r\nThe following error was "
          L"returned:\r\n\r\n   Error Code:  0x%x";

    // `preferences` (may be null: the offer is then always made) must outlive the object.
    PluginPackageOffer(PreferenceSource* preferences, QObject* parent = nullptr);
    ~PluginPackageOffer() override;

    // Whether the address names a plug-in package: its text from the last '.' is ".opz" exactly.
    [[nodiscard]] static bool isPackageUrl(const QString& url);
    // Takes the download when it is a plug-in package (asked, then installed or cancelled); false
    // when it is not one and is left to others.
    bool offer(QWebEngineDownloadRequest& download);

    // The folder packages are installed into (the user's plug-ins folder by default).
    void setPluginsFolder(std::filesystem::path folder) { m_pluginsFolder = std::move(folder); }
    [[nodiscard]] const std::filesystem::path& pluginsFolder() const { return m_pluginsFolder; }

Q_SIGNALS:
    // A package download ended: installed, refused, declined or failed (tests wait for it).
    void finished();

private:
    void onDownloadFinished(QWebEngineDownloadRequest* download);

    PreferenceSource* m_preferences;
    std::filesystem::path m_pluginsFolder;
    // One private folder per package being downloaded, gone with its download's end.
    std::map<QWebEngineDownloadRequest*, std::unique_ptr<QTemporaryDir>> m_folders;
};

} // namespace ostrel
