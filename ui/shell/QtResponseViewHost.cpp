#include "ui/shell/QtResponseViewHost.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/TempFile.h"
#include "core/model/MiscUtils.h"

#include <QDialog>
#include <QProcess>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace ostrel {

namespace {

log4cpp::Category& qtResponseViewHostLog = logCategory("ResponseHandler");

constexpr std::wstring_view LAUNCH_FAILED = L"Unable to launch executable: %s";
constexpr std::wstring_view LAUNCHING = L"Launching diff program %s on %s and %s";

QStringList diffArguments(const TempFile& mine, const TempFile& other)
{
    return { QString::fromStdWString(mine.path().wstring()), QString::fromStdWString(other.path().wstring()) };
}

} // namespace

QtResponseViewHost::QtResponseViewHost(QWidget* mainWindow, ContentShower showContent, SettingsReader diffSettings)
    : m_mainWindow(mainWindow)
    , m_showContent(std::move(showContent))
    , m_diffSettings(std::move(diffSettings))
{
}

void QtResponseViewHost::showText(const std::string& content, const std::wstring& extension)
{
    // The shower reports its own failures to the user.
    static_cast<void>(m_showContent(content, extension));
}

void QtResponseViewHost::showPage(const std::string& html, const std::wstring& baseUrl)
{
    if (!m_viewer) {
        auto* window = new QDialog(m_mainWindow);
        window->setObjectName(QStringLiteral("ResponseViewer"));
        window->setWindowTitle(QObject::tr("Response"));
        window->resize(800, 600);
        auto* layout = new QVBoxLayout(window);
        auto* view = new QTextBrowser(window);
        // A recorded page is shown, not browsed: a click on one of its links loads nothing.
        view->setOpenLinks(false);
        view->setOpenExternalLinks(false);
        layout->addWidget(view);
        m_viewer = window;
    }
    QTextBrowser* view = viewerBrowser();
    view->clear();
    // The page's bytes are taken as they were received (one character per byte), as the editor
    // gets them; the base address makes its relative links and images resolve against the
    // request that fetched it.
    view->document()->setBaseUrl(baseUrl.empty() ? QUrl() : QUrl(QString::fromStdWString(baseUrl)));
    view->setHtml(QString::fromLatin1(html.data(), static_cast<qsizetype>(html.size())));
    m_viewer->show();
    m_viewer->raise();
}

QTextBrowser* QtResponseViewHost::viewerBrowser() const
{
    return m_viewer ? m_viewer->findChild<QTextBrowser*>() : nullptr;
}

void QtResponseViewHost::showMessage(const std::wstring& text)
{
    static_cast<void>(MiscUtils::showMessage(text, MessageStyle::OK | MessageStyle::ICON_WARNING));
}

DiffSettings QtResponseViewHost::getDiffSettings() { return m_diffSettings(); }

std::optional<std::string> QtResponseViewHost::runDiff(
    const DiffSettings& settings, std::shared_ptr<TempFile> mine, std::shared_ptr<TempFile> other)
{
    const QString program = QString::fromStdWString(settings.program);
    const QStringList arguments = diffArguments(*mine, *other);
    logInfo(qtResponseViewHostLog, LAUNCHING, settings.program, mine->path().wstring(), other->path().wstring());
    if (settings.captureOutput) {
        // The window waits for the program, as the output is what the command shows.
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForStarted())
            throw GenericException(LAUNCH_FAILED, settings.program);
        process.closeWriteChannel();
        process.waitForFinished(-1);
        const QByteArray output = process.readAll();
        return std::string(output.constData(), static_cast<std::size_t>(output.size()));
    }
    // Shown without capture, the program outlives the command: it keeps its two files until it
    // has ended, and the process object goes with it (or with the main window).
    auto starting = std::make_unique<QProcess>();
    starting->setProcessChannelMode(QProcess::ForwardedChannels);
    starting->start(program, arguments);
    if (!starting->waitForStarted())
        throw GenericException(LAUNCH_FAILED, settings.program);
    QProcess* process = starting.release();
    process->setParent(m_mainWindow);
    QObject::connect(
        process, &QProcess::finished, process, [process, mine = std::move(mine), other = std::move(other)]() mutable {
            mine.reset();
            other.reset();
            process->deleteLater();
        });
    return std::nullopt;
}

} // namespace ostrel
