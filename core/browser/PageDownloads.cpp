/*
 * Follows the downloads of one page from start to stored file. A begin event asks the owner, and a
 * yes records the guid in m_running; progress events are passed on only for recorded guids, and
 * the first state other than "inProgress" drops the guid and reports the end. The owner then gets
 * a path inside the private folder, or an empty one. Two free functions take over from there
 * without touching the object: storeDownload uses its name as given, so a suggested name has to go
 * through downloadFileName first.
 */
#include "core/browser/PageDownloads.h"

#include "core/browser/JsonFields.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "base/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace ostrel {

namespace {

log4cpp::Category& pageDownloadsLog = logCategory("PageDownloads");
namespace field = jsonfield;

// Counted in wchar_t units, not in bytes.
constexpr std::size_t MAX_NAME = 200;
// Names are tried for n from 0 to 999, so the last candidate is "stem (999).ext".
constexpr int MAX_NUMBERED = 1000;
// Shared by the constructor and removeStaleFolders: the sweep finds left-over folders by this
// prefix, so the two must not drift apart.
constexpr std::string_view DOWNLOADS_PREFIX = "ostrel-downloads-";

std::wstring errnoText(int error) { return fromUtf8(std::strerror(error)); }

// Copies until read reports the end of the file. On false, errno still holds the error of the read
// or write that failed, and storeDownload reports it.
bool copyAll(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        // A write may take fewer bytes than offered. If 40000 of 65536 are taken, the next round
        // offers the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
        }
    }
}

// Candidate n for a name: "report.pdf" stays itself for 0 and becomes "report (2).pdf" for 2. Only
// the last extension is split off, so "a.tar.gz" becomes "a.tar (1).gz".
std::filesystem::path numbered(const std::filesystem::path& folder, const std::wstring& name, int n)
{
    if (n == 0)
        return folder / name;
    const std::filesystem::path plain(name);
    return folder / (plain.stem().wstring() + L" (" + std::to_wstring(n) + L")" + plain.extension().wstring());
}

} // namespace

std::wstring downloadFileName(std::wstring_view suggested)
{
    // Both kinds of slash count as separators whatever the platform: "..\docs/a.txt" leaves
    // "a.txt", and a suggestion ending in a slash leaves nothing.
    const std::size_t slash = suggested.find_last_of(L"/\\");
    std::wstring name(slash == std::wstring_view::npos ? suggested : suggested.substr(slash + 1));
    std::erase_if(name, [](wchar_t c) { return c < 0x20 || c == 0x7f; });
    // A name made only of dots and blanks has no start, becomes empty here and ends as "download".
    const std::size_t start = name.find_first_not_of(L". \t");
    name = start == std::wstring::npos ? std::wstring() : name.substr(start);
    while (!name.empty() && (name.back() == L' ' || name.back() == L'.'))
        name.pop_back();
    // The cut is made at the front: of 250 characters the first 50 go.
    if (name.size() > MAX_NAME)
        name = name.substr(name.size() - MAX_NAME); // keeps the extension
    return name.empty() ? std::wstring(L"download") : name;
}

std::filesystem::path storeDownload(
    const std::filesystem::path& source, const std::filesystem::path& folder, const std::wstring& name)
{
    const UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (from.get() < 0)
        throw GenericException(L"Unable to read downloaded file %s : %s", source.wstring(), errnoText(errno));
    // Creating with O_EXCL is itself the test whether the name is free, so no other process can
    // take it between a check and the creation. Only EEXIST leads to the next number; any other
    // error would meet the next name as well and ends the attempt.
    for (int n = 0; n < MAX_NUMBERED; ++n) {
        const std::filesystem::path target = numbered(folder, name, n);
        UniqueFd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (to.get() < 0 && errno == EEXIST)
            continue;
        if (to.get() < 0)
            throw GenericException(L"Unable to save download as %s : %s", target.wstring(), errnoText(errno));
        // The steps run in this order and stop at the first failure. Sync and close are checked
        // too, because a file system may report a failed write only then.
        if (!copyAll(from.get(), to.get()) || ::fsync(to.get()) != 0 || !to.close()) {
            // Kept before the unlink, which can overwrite errno. The partial target is removed so
            // that no truncated file stays under the final name.
            const int error = errno;
            ::unlink(target.c_str());
            throw GenericException(L"Unable to save download as %s : %s", target.wstring(), errnoText(error));
        }
        // The copy is complete by now, so failing to remove the source does not fail the download.
        // Until this point the source is untouched, and an earlier error leaves it in place.
        std::error_code ignored;
        std::filesystem::remove(source, ignored);
        return target;
    }
    throw GenericException(L"Unable to save download %s in %s : too many files of that name", name, folder.wstring());
}

void PageDownloads::removeStaleFolders()
{
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (!error)
        LockedFolder::removeStale(temp, DOWNLOADS_PREFIX);
}

PageDownloads::PageDownloads(PageChannel channel, std::string browserContextId, Callbacks callbacks)
    : m_channel(std::move(channel))
    , m_browserContextId(std::move(browserContextId))
    , m_callbacks(std::move(callbacks))
    , m_folder(DOWNLOADS_PREFIX)
{
    // Both handlers are registered before the command that enables the events, so none can arrive
    // without a receiver. They capture this, which is why the object must stay at one address.
    m_subscriptions.push_back(
        m_channel.session->on("Page.downloadWillBegin", [this](const nlohmann::json& params) { onWillBegin(params); }));
    m_subscriptions.push_back(
        m_channel.session->on("Page.downloadProgress", [this](const nlohmann::json& params) { onProgress(params); }));
    // Saved under the download's guid: the browser never makes a path of the name it was given.
    static_cast<void>(m_channel.connection->root().call("Browser.setDownloadBehavior",
        { { "behavior", "allowAndName" }, { "browserContextId", m_browserContextId },
            { "downloadPath", m_folder.path().string() }, { "eventsEnabled", true } },
        devtools::deadlineAfter(m_channel.callTimeout), m_channel.pump));
}

// The handlers use the other members through this, so the subscriptions are dropped before any of
// those is destroyed.
PageDownloads::~PageDownloads() { m_subscriptions.clear(); }

void PageDownloads::onWillBegin(const nlohmann::json& params)
{
    Begin begin { field::text(params, "guid"), fromUtf8(field::text(params, "url")),
        fromUtf8(field::text(params, "suggestedFilename")) };
    logInfo(pageDownloadsLog, L"Download of %s begins (suggested name %s)", begin.url, begin.suggestedName);
    // Without a begin callback every download is canceled. The guid is recorded only after the
    // owner has agreed.
    if (m_callbacks.begin && m_callbacks.begin(begin)) {
        m_running.push_back(begin.guid);
        return;
    }
    // A failed cancel is logged and goes no further: the guid was not recorded, so onProgress
    // ignores the download's later events either way.
    try {
        m_channel.connection->root().post(
            "Browser.cancelDownload", { { "guid", begin.guid }, { "browserContextId", m_browserContextId } });
    } catch (const std::exception& error) {
        logWarn(pageDownloadsLog, L"Unable to cancel the download of %s: %s", begin.url, fromUtf8(error.what()));
    }
}

void PageDownloads::onProgress(const nlohmann::json& params)
{
    const std::string guid = field::text(params, "guid");
    const auto running = std::find(m_running.begin(), m_running.end(), guid);
    if (running == m_running.end())
        return; // another page's, or one we canceled
    const std::string state = field::text(params, "state");
    const double received = params.value("receivedBytes", 0.0);
    const double total = params.value("totalBytes", 0.0);
    // Any state other than "inProgress" counts as the end of the download, including a missing or
    // unknown one.
    if (state == "inProgress") {
        if (m_callbacks.progress)
            m_callbacks.progress(guid, received, total);
        return;
    }
    // Erased before the callbacks below run, while the iterator is still valid. A repeated end
    // event then finds no guid and is ignored.
    m_running.erase(running);
    // The last report shows a full count even when the size was unknown: 5000 received of 0 is
    // passed on as 5000 of 5000.
    if (state == "completed" && m_callbacks.progress)
        m_callbacks.progress(guid, received, total > 0 ? total : received);
    // The browser names the file by the guid; one that could be read as a path is not taken.
    const bool plainGuid = !guid.empty() && std::all_of(guid.begin(), guid.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    });
    // The path is also empty for a completed download whose guid is not plain, so the owner sees
    // it as one without a file.
    const std::filesystem::path file
        = state == "completed" && plainGuid ? m_folder.path() / guid : std::filesystem::path();
    if (m_callbacks.finished)
        m_callbacks.finished(guid, file);
}

} // namespace ostrel
