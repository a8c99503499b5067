#pragma once
// Hands the downloads of an off-screen engine's page to the script's download handler items: the
// handler below the item being played decides whether a download goes on, is told of its progress
// and completion, and gets the file in its folder under a name that cannot leave it. A download
// without a handler, or with one that cancels, is canceled. Files are only ever stored, never run.
//
// Threads: the engine's thread only.

#include "core/browser/PageChannel.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace ostrel {

class BrowseContext;
class DownloadEventSource;
class DownloadHandlerItem;
class PageDownloads;
class PlayDocument;

class EngineDownloads {
public:
    // The engine's current browse, which a download keeps alive.
    using ContextSource = std::function<std::shared_ptr<BrowseContext>()>;

    // Throws as PageDownloads does.
    EngineDownloads(
        PageChannel channel, const std::string& browserContextId, PlayDocument* document, ContextSource context);
    EngineDownloads(const EngineDownloads&) = delete;
    EngineDownloads& operator=(const EngineDownloads&) = delete;
    ~EngineDownloads();

    // The handler a download that begins now goes to: the first below the item being played.
    [[nodiscard]] DownloadHandlerItem* findHandler() const;
    // Where the handler stores a file of that suggested name: its location (variables expanded,
    // relative to the script's folder; empty: the script's folder) when that is a folder, else
    // the location's folder and file name. The folder is empty when none can be told.
    [[nodiscard]] std::pair<std::filesystem::path, std::wstring> placeFor(
        DownloadHandlerItem& handler, const std::wstring& suggested) const;

private:
    struct Running {
        std::unique_ptr<DownloadEventSource> source;
        std::filesystem::path folder;
        std::wstring name;
    };

    void completeCanceled(DownloadHandlerItem& handler);

    PlayDocument* m_document;
    ContextSource m_context;
    std::map<std::string, Running> m_running;
    std::unique_ptr<PageDownloads> m_page; // last: its callbacks reach the members above
};

} // namespace ostrel
