#pragma once
// Saves a file that the embedded browser downloads while a script plays, in place of the
// browser's own handling: the document host site lends one to a download when the playing item
// carries a download handler that accepts downloads. It picks the file's path (DownloadTarget:
// the name never leaves the handler's folder), lets the browser write the file there, and reports
// progress and the end through DownloadEventSource's signals, which the handler follows. It never
// opens or runs what it saved. GUI thread only; the signals fire there.

#include "core/browser/DownloadHandlerItem.h"

#include <QObject>
#include <QPointer>
#include <QWebEngineDownloadRequest>

#include <filesystem>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class CDownloadManager : public QObject, public DownloadEventSource {
    Q_OBJECT
public:
    // The results that completeSignal carries, the browser's codes of old.
    static constexpr long RESULT_OK = 0;
    static constexpr long RESULT_FAILED = 0x80004005L;
    static constexpr long RESULT_CANCELLED = 0x80004004L;

    // `location`: the handler's location with the variables expanded: a folder to save in (the
    // file named after the address), or the path of the file itself.
    explicit CDownloadManager(std::wstring location, QObject* parent = nullptr);
    ~CDownloadManager() override;

    // Takes over a download the browser asks about (call it while the profile's
    // downloadRequested signal is handled): accepts it into the target path, or cancels it when no
    // safe path exists. A refusal, and every later end of the download, fires completeSignal once:
    // with the saved file's path on success, an empty path and a failure result otherwise (a
    // partial file is no download to open). Returns false when refused.
    bool download(QWebEngineDownloadRequest& request);

    [[nodiscard]] bool isFinished() const { return m_finished; }
    // The path the file is (being) saved to; empty before download or after a refusal.
    [[nodiscard]] const std::filesystem::path& getTarget() const { return m_target; }

    static log4cpp::Category& log;

private:
    void onReceivedBytes();
    void report(bool complete);
    void onStateChanged(QWebEngineDownloadRequest::DownloadState state);
    void finish(const std::wstring& path, long result);

    std::wstring m_location;
    QPointer<QWebEngineDownloadRequest> m_request; // the profile owns it
    std::filesystem::path m_target;
    qint64 m_lastReported = -1;
    float m_lastFraction = -1;
    bool m_finished = false;
};

} // namespace ostrel
