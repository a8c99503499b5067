#pragma once
// Tells the player what to do when a page under test starts a file download: let it proceed into
// a folder or cancel it, and what to do with the file afterwards (nothing, open it with the
// desktop's program for it, or show it in the browser). It plays nothing itself: the browser host
// hands it a download of the item being played (onBeginDownload); the item then keeps that item's
// browse alive while the download runs and completes it when the download ends.

#include "core/model/ScriptItem.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class BrowseContext;
class ChildProcess;

// What a browser's download reports while it runs. Both signals fire on the browser's thread.
class DownloadEventSource {
public:
    DownloadEventSource() = default;
    DownloadEventSource(const DownloadEventSource&) = delete;
    DownloadEventSource& operator=(const DownloadEventSource&) = delete;
    virtual ~DownloadEventSource();

    // The path of the downloaded file (empty when the browser names none) and a status.
    boost::signals2::signal<void(const std::wstring& path, long status)> completeSignal;
    // Progress (0 to 1) and the bytes received so far.
    boost::signals2::signal<void(float progress, unsigned long bytes)> progressSignal;
};

class DownloadHandlerItem : public ScriptItem {
    OSTREL_DECLARE_SERIAL(DownloadHandlerItem)
public:
    static constexpr std::int32_t RESPONSE_TYPE_DOWNLOAD = 0;
    static constexpr std::int32_t RESPONSE_TYPE_CANCEL = 1;
    static constexpr std::int32_t OPEN_ACTION_NONE = 0;
    static constexpr std::int32_t OPEN_ACTION_EXTERNAL = 1;
    static constexpr std::int32_t OPEN_ACTION_INTERNAL = 2;
    // What the external open action runs with the file's path (the desktop's opener).
    static const char* const OPEN_COMMAND; // "xdg-open"

    DownloadHandlerItem();
    explicit DownloadHandlerItem(ScriptDocument* document);
    ~DownloadHandlerItem() override;

    [[nodiscard]] std::int32_t getResponseType() const { return m_responseType; }
    void setResponseType(std::int32_t type) { m_responseType = type; }
    // The folder for the file; variables are expanded by the host; empty: the script's own folder.
    [[nodiscard]] const std::wstring& getLocation() const { return m_location; }
    void setLocation(const std::wstring& location) { m_location = location; }
    [[nodiscard]] std::int32_t getOpenAction() const { return m_openAction; }
    void setOpenAction(std::int32_t action) { m_openAction = action; }
    [[nodiscard]] float getProgress() const { return m_progress; }
    void setProgress(float progress) { m_progress = progress; }
    [[nodiscard]] std::uint32_t getLastDownloadSize() const { return m_lastDownloadSize; }

    // A download of the browse begins: the item follows the source's signals from now on (an
    // earlier download's connections end) and holds the browse. The source must outlive the
    // connections or end them by destruction (signals2 disconnects a destroyed signal's slots).
    void onBeginDownload(std::shared_ptr<BrowseContext> context, DownloadEventSource& source);
    void onDownloadProgress(float progress, unsigned long bytes);
    void onDownloadComplete(const std::wstring& path, long status);

    [[nodiscard]] static const PropertyTable<DownloadHandlerItem>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;
    virtual void executeOpenAction(const std::wstring& path);

private:
    boost::signals2::scoped_connection m_completeConnection;
    boost::signals2::scoped_connection m_progressConnection;
    float m_progress = 0;
    std::uint32_t m_lastDownloadSize = 0;
    std::int32_t m_openAction = OPEN_ACTION_NONE;
    std::wstring m_location;
    std::int32_t m_responseType = RESPONSE_TYPE_DOWNLOAD;
    std::shared_ptr<BrowseContext> m_browseContext;
    std::unique_ptr<ChildProcess> m_opener; // the last external open, reaped when the next starts
};

} // namespace ostrel
