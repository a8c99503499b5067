#pragma once
// The downloads of one page of headless Chromium: the browser saves each file under an opaque name
// in a private folder of this object's (mode 0700, removed with it, or by the next start after a
// kill), reports its start and
// progress as the Page domain's download events, and the owner decides per download whether it
// goes on. A finished file is handed over to be moved where the owner wants it; nothing the server
// says about the file's name ever becomes a path by itself (see downloadFileName).
//
// Threads: the page channel's thread only; the callbacks run inside event delivery.

#include "core/browser/PageChannel.h"
#include "base/LockedFolder.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ostrel {

// A file name for a download that a server or page suggested, safe to create in a folder: only
// its last path component, no control characters, no leading dots or blanks (no hidden files, no
// "." or ".."), at most 200 characters; "download" when nothing is left.
[[nodiscard]] std::wstring downloadFileName(std::wstring_view suggested);
// Creates `folder`/`name`, or "stem (n).ext" when that exists, exclusively (never replacing a
// file, never following a link) with mode 0666 less the umask (never executable), and moves the
// content of `source` into it. Returns the path made; throws GenericException when it cannot.
std::filesystem::path storeDownload(
    const std::filesystem::path& source, const std::filesystem::path& folder, const std::wstring& name);

class PageDownloads {
public:
    struct Begin {
        std::string guid;
        std::wstring url;
        std::wstring suggestedName;
    };
    struct Callbacks {
        // A download begins: true lets it go on, false cancels it.
        std::function<bool(const Begin&)> begin;
        // Bytes received so far and in all (0 when unknown).
        std::function<void(const std::string& guid, double received, double total)> progress;
        // The download ended: the file the browser wrote (empty when it was canceled or failed).
        std::function<void(const std::string& guid, const std::filesystem::path& file)> finished;
    };

    // Sets the browser context's download behaviour (the root session of the page's connection)
    // and follows the page's download events. Throws GenericException when the private folder
    // cannot be made, devtools::DevToolsError when Chromium refuses the behaviour.
    PageDownloads(PageChannel channel, std::string browserContextId, Callbacks callbacks);
    PageDownloads(const PageDownloads&) = delete;
    PageDownloads& operator=(const PageDownloads&) = delete;
    ~PageDownloads();

    // Removes this user's download folders whose process has gone (killed before it could
    // remove its own).
    static void removeStaleFolders();
    [[nodiscard]] const std::filesystem::path& getFolder() const { return m_folder.path(); }

private:
    void onWillBegin(const nlohmann::json& params);
    void onProgress(const nlohmann::json& params);

    PageChannel m_channel;
    std::string m_browserContextId;
    Callbacks m_callbacks;
    // Locked while this process lives: a start after a kill removes what the kill left.
    LockedFolder m_folder;
    std::vector<std::string> m_running; // guids of the downloads let go on
    std::vector<devtools::Subscription> m_subscriptions;
};

} // namespace ostrel
