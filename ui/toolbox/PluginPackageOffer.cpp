// Plug-in packages offered by the browser: asked first, downloaded aside, installed safely.
#include "ui/toolbox/PluginPackageOffer.h"

#include "app/shell/PreferenceTable.h"
#include "app/toolbox/PluginInstaller.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscFolders.h"
#include "core/model/MiscUtils.h"
#include "core/model/PreferenceSource.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QWebEngineDownloadRequest>

namespace ostrel {

namespace {
log4cpp::Category& pluginPackageOfferLog = logCategory("PluginPackageOffer");
constexpr std::wstring_view PACKAGE_EXTENSION = L".opz";
const QString PACKAGE_FILE = QStringLiteral("package.opz");
} // namespace

PluginPackageOffer::PluginPackageOffer(PreferenceSource* preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_pluginsFolder(std::filesystem::path(toUtf8(MiscUtils::getUserAppDataDir())) / "plugins")
{
}

PluginPackageOffer::~PluginPackageOffer() = default;

bool PluginPackageOffer::isPackageUrl(const QString& url)
{
    const qsizetype dot = url.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && url.mid(dot).toStdWString() == PACKAGE_EXTENSION;
}

bool PluginPackageOffer::offer(QWebEngineDownloadRequest& download)
{
    const QString url = download.url().toString();
    if (!isPackageUrl(url))
        return false;
    // An unset preference counts as 1, so the offer is made by default. With 0 the download is not
    // cancelled but left for the caller to handle.
    if (m_preferences && m_preferences->getInt(prefs::AUTO_DETECT_PLUGINS, 1) == 0)
        return false;
    const std::wstring question = format(QUESTION, url.toStdWString());
    logInfo(pluginPackageOfferLog, L"Offering to install the plugin package at %s", url.toStdWString());
    // Any answer but yes cancels. The result is still true, because the download has been dealt
    // with and nobody else should take it.
    if (MiscUtils::showMessage(question, MessageStyle::YES_NO | MessageStyle::ICON_QUESTION) != IDYES) {
        download.cancel();
        Q_EMIT finished();
        return true;
    }
    // Saved under a name of ours in a folder of ours: the server's name for it is never a path.
    auto folder = std::make_unique<QTemporaryDir>();
    // Without a temporary folder there is nowhere to save the package, so the download ends here
    // with the installer's general failure message.
    if (!folder->isValid()) {
        download.cancel();
        static_cast<void>(MiscUtils::showMessage(
            std::wstring(PluginInstaller::FAILED), MessageStyle::OK | MessageStyle::ICON_WARNING));
        Q_EMIT finished();
        return true;
    }
    download.setDownloadDirectory(folder->path());
    download.setDownloadFileName(PACKAGE_FILE);
    QWebEngineDownloadRequest* held = &download;
    // The map keeps the folder alive while the download runs, since QTemporaryDir deletes its
    // directory when destroyed. The download's address serves only as the key that
    // onDownloadFinished() looks up.
    m_folders[held] = std::move(folder);
    // Connected before accept(), so that the end of even a very short download is seen.
    connect(held, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, held] {
        if (held->isFinished())
            onDownloadFinished(held);
    });
    download.accept();
    return true;
}

void PluginPackageOffer::onDownloadFinished(QWebEngineDownloadRequest* download)
{
    const auto folder = m_folders.find(download);
    // No entry means this download was already handled, so a repeated signal cannot install the
    // package twice.
    if (folder == m_folders.end())
        return;
    // Ownership moves from the map to a shared pointer that the worker's closure also holds. The
    // folder thus lasts until the installation is over, or goes on return when the download
    // failed.
    std::shared_ptr<QTemporaryDir> package = std::move(folder->second);
    m_folders.erase(folder);
    disconnect(download, nullptr, this, nullptr);
    // Covers a cancelled download as well as an interrupted one; the message shows the interrupt
    // reason in hexadecimal.
    if (download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
        static_cast<void>(MiscUtils::showMessage(format(DOWNLOAD_FAILED, download->url().toString().toStdWString(),
                                                     static_cast<unsigned>(download->interruptReason())),
            MessageStyle::OK_CANCEL | MessageStyle::ICON_WARNING));
        Q_EMIT finished();
        return;
    }
    // Unpacking may take a while (up to the bound on a package's size): it runs on a worker, whose
    // question to the tester is shown by the GUI thread; the outcome is shown back here.
    QThreadPool::globalInstance()->start([self = QPointer<PluginPackageOffer>(this), package,
                                             pluginsFolder = m_pluginsFolder] {
        // The same folder and fixed name that offer() gave the download. The plug-ins folder was
        // captured by value, so a later setPluginsFolder() does not redirect an installation under
        // way.
        const std::filesystem::path file
            = std::filesystem::path(package->path().toStdString()) / PACKAGE_FILE.toStdString();
        const InstallResult result = PluginInstaller::install(file, pluginsFolder, [](const std::wstring& question) {
            return MiscUtils::showMessage(question, MessageStyle::YES_NO | MessageStyle::ICON_QUESTION) == IDYES;
        });
        // Posted to the application object and not to this one, which may be destroyed while the
        // worker runs. The QPointer is tested only on the GUI thread, after the message box,
        // during which the object may also go.
        QMetaObject::invokeMethod(
            qApp,
            [self, result] {
                // An outcome without a message shows nothing, but finished() is still emitted
                // below.
                if (!result.message.empty())
                    static_cast<void>(MiscUtils::showMessage(result.message,
                        result.outcome == InstallOutcome::Installed ? MessageStyle::OK | MessageStyle::ICON_INFORMATION
                                                                    : MessageStyle::OK | MessageStyle::ICON_WARNING));
                if (self)
                    Q_EMIT self->finished();
            },
            Qt::QueuedConnection);
    });
}

} // namespace ostrel
