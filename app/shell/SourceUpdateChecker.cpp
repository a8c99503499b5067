/*
 * Compares the modification time last seen for each watched path with the one on disk whenever the
 * document ticks. The constructor records the first path before it connects to the tick signal, so
 * the first tick already has a time to compare with. onTick() looks the item up by its id each
 * time instead of keeping a pointer that a deletion would leave dangling.
 */
#include "app/shell/SourceUpdateChecker.h"

#include "app/shell/DocumentCommands.h"
#include "app/shell/SourceMonitors.h"
#include "base/Logging.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"

#include <system_error>

namespace ostrel {

log4cpp::Category& SourceUpdateChecker::log = logCategory("SourceUpdateChecker");

namespace {
constexpr std::wstring_view ADDED_PATH = L"Added path [%s] as monitored source path for item %d";
constexpr std::wstring_view ITEM_DELETED = L"Monitored item %d has been deleted.  Removing it from monitoring.";
constexpr std::wstring_view UNABLE_TO_OPEN = L"Unable to open source path %s";
} // namespace

SourceUpdateChecker::SourceUpdateChecker(
    PlayDocument& document, SourceMonitors& monitors, long itemId, const std::wstring& path)
    : m_document(document)
    , m_monitors(monitors)
    , m_itemId(itemId)
{
    addPath(path);
    m_tick = m_document.tickSignal.connect([this] { onTick(); });
}

void SourceUpdateChecker::addPath(const std::wstring& path)
{
    m_paths[path] = readModificationTime(path);
    logInfo(log, ADDED_PATH, path, m_itemId);
}

std::vector<std::wstring> SourceUpdateChecker::getPaths() const
{
    std::vector<std::wstring> paths;
    for (const auto& entry : m_paths)
        paths.push_back(entry.first);
    return paths;
}

std::optional<SourceUpdateChecker::FileTime> SourceUpdateChecker::readModificationTime(const std::wstring& path)
{
    std::error_code error;
    const FileTime time = std::filesystem::last_write_time(std::filesystem::path(path), error);
    if (error)
        return std::nullopt;
    return time;
}

void SourceUpdateChecker::onTick()
{
    ScriptEngine& engine = *m_document.getScriptEngine();
    // The stored times stay untouched, so a file saved while recording is still noticed on the
    // first tick afterwards.
    if (engine.isRecording())
        return;
    ScriptItem* found = m_document.getScript()->find(m_itemId);
    Playable* item = found ? found->asPlayable() : nullptr;
    if (!item) {
        logInfo(log, ITEM_DELETED, m_itemId);
        // This destroys the checker: nothing of it may be touched after the call.
        m_monitors.stop(m_itemId);
        return;
    }
    for (auto& [path, seen] : m_paths) {
        const std::optional<FileTime> now = readModificationTime(path);
        if (!now) {
            logWarn(log, UNABLE_TO_OPEN, path);
            continue;
        }
        // Any difference counts, an older time included. A file that could not be read when it was
        // added has no time yet, so it triggers a play once it becomes readable.
        if (now == seen)
            continue;
        seen = now;
        if (auto* step = dynamic_cast<Step*>(item)) {
            engine.setPlayPosition(*step);
            DocumentCommands::startPlay(engine);
        } else {
            static_cast<void>(item->play());
        }
        // One play per tick: when a.html and b.html have both changed, this tick handles a.html,
        // and b.html keeps its old time and is found on the next.
        return;
    }
}

} // namespace ostrel
