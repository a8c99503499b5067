#include "ui/browser/CDownloadManager.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "ui/browser/DownloadTarget.h"

#include <QDir>

namespace ostrel {

log4cpp::Category& CDownloadManager::log = logCategory("CDownloadManager");

CDownloadManager::CDownloadManager(std::wstring location, QObject* parent)
    : QObject(parent)
    , m_location(std::move(location))
{
}

CDownloadManager::~CDownloadManager()
{
    // A download still running when its manager goes must not go on writing unwatched.
    if (m_request && !m_finished)
        m_request->cancel();
}

bool CDownloadManager::download(QWebEngineDownloadRequest& request)
{
    logInfo(log, L"Download method called");
    m_request = &request;
    const std::wstring url = request.url().toString(QUrl::FullyEncoded).toStdWString();
    logInfo(log, L"Download from URL: %s", url);
    std::wstring error;
    const auto target = DownloadTarget::resolve(m_location, url, request.suggestedFileName().toStdWString(), error);
    if (!target) {
        logError(log, L"Unable to save the download from %s: %s", url, error);
        request.cancel();
        finish({}, RESULT_FAILED);
        return false;
    }
    m_target = *target;
    logInfo(log, L"Parsed file %s from path %s", fromUtf8(m_target.filename().string()), url);
    connect(&request, &QWebEngineDownloadRequest::receivedBytesChanged, this, &CDownloadManager::onReceivedBytes);
    connect(&request, &QWebEngineDownloadRequest::stateChanged, this, &CDownloadManager::onStateChanged);
    request.setDownloadDirectory(QString::fromStdString(m_target.parent_path().string()));
    request.setDownloadFileName(QString::fromStdString(m_target.filename().string()));
    request.accept();
    return true;
}

void CDownloadManager::onReceivedBytes() { report(false); }

void CDownloadManager::report(bool complete)
{
    if (!m_request || m_finished)
        return;
    const qint64 received = m_request->receivedBytes();
    const qint64 total = complete ? received : m_request->totalBytes();
    // An unknown total (the browser may not know it until the end) reports no fraction rather
    // than dividing by it; a completed download is whole whatever was known.
    const float fraction = total > 0 ? static_cast<float>(received) / static_cast<float>(total) : 0.0F;
    // The browser repeats itself; the handler hears each amount once, and the end once more only
    // when it is the first news that the download is whole.
    if (received == m_lastReported && fraction == m_lastFraction)
        return;
    m_lastReported = received;
    m_lastFraction = fraction;
    logInfo(log, L"Progress:  %d / %d - %s", static_cast<long long>(received), static_cast<long long>(total),
        std::wstring());
    progressSignal(fraction, static_cast<unsigned long>(received));
}

void CDownloadManager::onStateChanged(QWebEngineDownloadRequest::DownloadState state)
{
    if (!m_request || m_finished)
        return;
    switch (state) {
    case QWebEngineDownloadRequest::DownloadCompleted: {
        report(true);
        logInfo(log, L"Stop Download - OK");
        // The browser may have adjusted the name; what it wrote is what the handler gets.
        const QString saved = QDir(m_request->downloadDirectory()).filePath(m_request->downloadFileName());
        finish(saved.toStdWString(), RESULT_OK);
        break;
    }
    case QWebEngineDownloadRequest::DownloadCancelled:
        logInfo(log, L"Stop Download - Failed: 0x%x (%s)", RESULT_CANCELLED, std::wstring(L"cancelled"));
        finish({}, RESULT_CANCELLED);
        break;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        logInfo(log, L"Stop Download - Failed: 0x%x (%s)", RESULT_FAILED,
            m_request->interruptReasonString().toStdWString());
        finish({}, RESULT_FAILED);
        break;
    case QWebEngineDownloadRequest::DownloadRequested:
    case QWebEngineDownloadRequest::DownloadInProgress:
        break;
    }
}

void CDownloadManager::finish(const std::wstring& path, long result)
{
    if (m_finished)
        return;
    m_finished = true;
    completeSignal(path, result);
}

} // namespace ostrel
