#pragma once
// Watches the local source files of one item (a page's HTML the user edits, the files a step
// depends on) and plays the item again when one of them changes: on every tick of the document
// the first file whose modification time moved plays the item once (a step from its start). A
// file that cannot be read is tried again on the next tick. The document owns its checkers, one
// per item, and ends them when the item leaves the script. Thread of the document only.

#include <boost/signals2/connection.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class PlayDocument;
class SourceMonitors;

class SourceUpdateChecker {
public:
    // Watches `path` for the item with that id from the next tick of the document; the document
    // and `monitors`, its source monitors (which stop the checker when the item has gone), must
    // outlive the checker.
    SourceUpdateChecker(PlayDocument& document, SourceMonitors& monitors, long itemId, const std::wstring& path);
    SourceUpdateChecker(const SourceUpdateChecker&) = delete;
    SourceUpdateChecker& operator=(const SourceUpdateChecker&) = delete;

    // Watches one more file; a path watched already starts again from its current time.
    void addPath(const std::wstring& path);

    [[nodiscard]] long getItemId() const { return m_itemId; }
    // The watched files in the order they are checked.
    [[nodiscard]] std::vector<std::wstring> getPaths() const;

    static log4cpp::Category& log;

private:
    using FileTime = std::filesystem::file_time_type;

    void onTick();
    // The file's modification time at the resolution the file system keeps (below a second
    // where it has it: two saves within one second are still told apart); nothing when the file
    // cannot be read.
    [[nodiscard]] static std::optional<FileTime> readModificationTime(const std::wstring& path);

    PlayDocument& m_document;
    SourceMonitors& m_monitors;
    long m_itemId;
    // Path -> the modification time last seen (nothing: the file could not be read then).
    std::map<std::wstring, std::optional<FileTime>> m_paths;
    boost::signals2::scoped_connection m_tick;
};

} // namespace ostrel
