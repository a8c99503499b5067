// The custom toolboxes: cache files, lookups by name and the refresh of the script's Custom items.
#include "app/shell/DocumentToolboxes.h"

#include "app/shell/DocumentHints.h"
#include "app/shell/TreeWalk.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MiscFiles.h"
#include "base/Text.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/engine/Custom.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscFolders.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"

#include <algorithm>

#include <unistd.h>

namespace ostrel {

namespace {
log4cpp::Category& documentToolboxesLog = logCategory("COstrelDoc");

constexpr std::wstring_view LOADING_CUSTOM_ITEMS = L"Loading %d custom toolbox items";
constexpr std::wstring_view LOADED = L"Loaded custom tool %s";
// Goes to the log and, through reportError, to the user as well, so the wording has to suit both.
constexpr std::wstring_view LOAD_FAILED = L"Unable to load toolbox due to error: %s";
constexpr std::wstring_view SAVING = L"Saving %d tools to path %s";
constexpr std::wstring_view SAVE_FAILED = L"Unable to save toolbox due to error: %s";
constexpr std::wstring_view REFRESHING = L"Refreshing Custom Items from Toolbox";
constexpr std::wstring_view LEGACY_FOUND
    = L"Found tool cache at legacy location %s but not at default location %s - copying file";
constexpr std::wstring_view LEGACY_COPY_FAILED = L"Failed to copy tool cache from %s to %s: Error 0x%x";

// False for a missing file as well as for one without read permission; copyLegacyCache relies on
// both meanings.
[[nodiscard]] bool isReadable(const std::filesystem::path& path) { return ::access(path.c_str(), R_OK) == 0; }

// These words begin the cache file names, so changing one would leave the tools already saved
// under the old name unread.
[[nodiscard]] std::wstring_view kindName(ToolboxKind kind) { return kind == ToolboxKind::Check ? L"check" : L"tool"; }
} // namespace

// Nothing is read here: m_loaded starts false, and the first getToolbox call loads both lists.
DocumentToolboxes::DocumentToolboxes(ScriptDocument& document)
    : m_document(document)
    , m_reportError([](const std::wstring& message) {
        static_cast<void>(MiscUtils::showMessage(message, MessageStyle::OK | MessageStyle::ICON_WARNING));
    })
{
}

// Defined here because the header only forward-declares Custom, and the unique_ptr lists need the
// complete type to delete their tools.
DocumentToolboxes::~DocumentToolboxes() = default;

std::filesystem::path DocumentToolboxes::cacheFile(ToolboxKind kind)
{
    return std::filesystem::path(toUtf8(MiscUtils::getDefaultToolsPath())) / (toUtf8(kindName(kind)) + "cache.olt");
}

std::filesystem::path DocumentToolboxes::legacyCacheFile(ToolboxKind kind)
{
    return std::filesystem::path(toUtf8(MiscUtils::getInstallDirectory())) / (toUtf8(kindName(kind)) + "cache.olt");
}

void DocumentToolboxes::copyLegacyCache(ToolboxKind kind)
{
    const std::filesystem::path path = cacheFile(kind);
    const std::filesystem::path legacy = legacyCacheFile(kind);
    // A readable cache in the tools folder wins even when the legacy one differs, so the copy
    // happens at most until the first one succeeds.
    if (isReadable(path) || !isReadable(legacy))
        return;
    logInfo(documentToolboxesLog, LEGACY_FOUND, fromUtf8(legacy.string()), fromUtf8(path.string()));
    std::error_code error;
    // An error here is not checked on its own: copy_file sets the same error again, and without
    // the folder the copy fails and is logged below.
    std::filesystem::create_directories(path.parent_path(), error);
    // Never over a file that is there but cannot be read: the user's tools stay as they are.
    if (!std::filesystem::copy_file(legacy, path, std::filesystem::copy_options::none, error) || error)
        logError(documentToolboxesLog, LEGACY_COPY_FAILED, fromUtf8(legacy.string()), fromUtf8(path.string()),
            static_cast<long>(error.value()));
}

DocumentToolboxes::Toolbox& DocumentToolboxes::getToolbox(ToolboxKind kind)
{
    // One flag covers both lists, so asking for either kind reads both cache files.
    if (!m_loaded)
        loadToolboxes();
    return kind == ToolboxKind::Check ? m_checks : m_tools;
}

// The list keeps ownership: the pointer is good only until that tool is replaced or removed, or
// the lists are cleared. Null when no tool has the name.
Custom* DocumentToolboxes::findToolInList(ToolboxKind kind, std::wstring_view name)
{
    for (const std::unique_ptr<Custom>& tool : getToolbox(kind))
        if (tool->getToolboxName() == name)
            return tool.get();
    return nullptr;
}

// When a tool and a check share a name, the tool hides the check.
Custom* DocumentToolboxes::findTool(std::wstring_view name)
{
    if (Custom* tool = findToolInList(ToolboxKind::Tool, name))
        return tool;
    return findToolInList(ToolboxKind::Check, name);
}

void DocumentToolboxes::addTool(ToolboxKind kind, std::unique_ptr<Custom> tool)
{
    if (!tool)
        return;
    // Loads before the change, because saveToolboxes writes both lists whole: adding to lists not
    // yet read would replace the cached tools with this one alone.
    Toolbox& list = getToolbox(kind);
    std::int32_t previous = 0;
    // Drops every entry of the same name, not just the first, and keeps their highest stamp. With
    // old entries stamped 5 and 9 and a new tool stamped 7, nextStamp below is given 9.
    std::erase_if(list, [&](const std::unique_ptr<Custom>& each) {
        if (each->getToolboxName() != tool->getToolboxName())
            return false;
        previous = std::max(previous, each->getModifiedTimeStamp());
        return true;
    });
    // Later than the version it replaces, which the script's Custom items carry.
    tool->setModifiedTimeStamp(Custom::nextStamp(std::max(previous, tool->getModifiedTimeStamp())));
    list.push_back(std::move(tool));
    // The new tool is in the list before the refresh, which takes content from the toolbox. A
    // refresh can come back into addTool and change the lists, so the list reference is not used
    // after this point.
    saveToolboxes();
    refreshCustomItems();
    changed();
}

void DocumentToolboxes::removeTool(ToolboxKind kind, std::wstring_view name)
{
    Toolbox& list = getToolbox(kind);
    const auto found = std::ranges::find_if(
        list, [&](const std::unique_ptr<Custom>& each) { return each->getToolboxName() == name; });
    if (found == list.end())
        return;
    // Unlike addTool, no refresh follows: the script's Custom items are left as they are.
    list.erase(found);
    saveToolboxes();
    changed();
}

void DocumentToolboxes::loadToolboxes()
{
    // Set first: the items read may ask for the toolboxes again.
    m_loaded = true;
    loadToolbox(m_tools, ToolboxKind::Tool);
    loadToolbox(m_checks, ToolboxKind::Check);
}

// Reads one cache file into the list, replacing what it held. A failure is reported rather than
// thrown, and since m_loaded is already set, the file is not tried again until forget() or a
// direct loadToolboxes call.
void DocumentToolboxes::loadToolbox(Toolbox& list, ToolboxKind kind)
{
    list.clear();
    copyLegacyCache(kind);
    const std::filesystem::path path = cacheFile(kind);
    std::error_code missing;
    // The error_code overload does not throw; a path that cannot be examined counts as no file.
    if (!std::filesystem::exists(path, missing))
        return; // no tools saved yet: nothing to tell
    try {
        std::string bytes;
        MiscUtils::readFile(fromUtf8(path.string()), bytes);
        std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        CByteArrayStream stream(data);
        CXArchive archive(stream, ArchiveMode::Load);
        // The tools belong to no document: they take none of the script's ids.
        archive.setDocument(nullptr);
        std::uint32_t count = 0;
        archive.in(L"count", count);
        logInfo(documentToolboxesLog, LOADING_CUSTOM_ITEMS, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<Custom> tool;
            archive.in(tool);
            // An empty entry still uses up one of the count but is not kept, so the list can end
            // up shorter than the count says.
            if (!tool)
                continue;
            logInfo(documentToolboxesLog, LOADED, tool->getName());
            list.push_back(std::move(tool));
        }
    } catch (const std::exception& e) {
        const std::wstring message = MiscUtils::getErrorMessage(e);
        logWarn(documentToolboxesLog, LOAD_FAILED, message);
        reportError(format(LOAD_FAILED, message));
    }
}

void DocumentToolboxes::saveToolboxes()
{
    saveToolbox(m_tools, ToolboxKind::Tool);
    saveToolbox(m_checks, ToolboxKind::Check);
}

// Builds the whole archive in memory first, so an exception while archiving leaves the file on
// disk untouched. Failures are reported, not thrown, and the callers carry on with the lists in
// memory.
void DocumentToolboxes::saveToolbox(const Toolbox& list, ToolboxKind kind)
{
    const std::filesystem::path path = cacheFile(kind);
    logInfo(documentToolboxesLog, SAVING, list.size(), fromUtf8(path.string()));
    try {
        CByteArrayStream stream;
        {
            // The inner block closes and destroys the archive before detach() takes the bytes from
            // the stream it writes to.
            CXArchive archive(stream, ArchiveMode::Store);
            archive.setDocument(nullptr);
            archive.out(L"count", static_cast<std::uint32_t>(list.size()));
            for (const std::unique_ptr<Custom>& tool : list)
                archive.out(tool);
            archive.close();
        }
        const std::vector<std::uint8_t> bytes = stream.detach();
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        // Replaced whole: several windows or load-test sessions may save at once, and a reader
        // must never meet half a file.
        MiscUtils::writeFileReplacing(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception& e) {
        const std::wstring message = MiscUtils::getErrorMessage(e);
        logWarn(documentToolboxesLog, SAVE_FAILED, message);
        reportError(format(SAVE_FAILED, message));
    }
}

void DocumentToolboxes::refreshCustomItems()
{
    logInfo(documentToolboxesLog, REFRESHING);
    // By id, found again one by one: a refresh replaces content, and with it Custom items inside
    // other Custom items; a refresh may also add a tool, which refreshes again.
    std::vector<long> ids;
    walkTree(*m_document.getScript(), [&](ScriptItem& item) {
        if (dynamic_cast<Custom*>(&item))
            ids.push_back(item.getId());
    });
    // Only the outermost call updates the views. If a refresh adds a tool, addTool calls this
    // again: the inner call sees m_refreshing true, refreshes the items and leaves both the flag
    // and the views to the outer one.
    const bool outermost = !m_refreshing;
    m_refreshing = true;
    try {
        for (const long id : ids)
            if (auto* custom = dynamic_cast<Custom*>(m_document.getScript()->find(id)))
                custom->refreshFromToolbox();
    } catch (...) {
        // Puts back the value found on entry: false for the outermost call, true for a nested one,
        // whose caller is still refreshing.
        m_refreshing = !outermost;
        throw;
    }
    if (outermost) {
        m_refreshing = false;
        if (!ids.empty())
            m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    }
}

// Destroys the tools, so pointers from findTool or findToolInList must not be kept across it. The
// cache files are untouched and `changed` is not raised.
void DocumentToolboxes::forget()
{
    m_tools.clear();
    m_checks.clear();
    m_loaded = false;
}

void DocumentToolboxes::reportError(const std::wstring& message)
{
    // An empty reporter is allowed: failures then go to the log alone.
    if (m_reportError)
        m_reportError(message);
}

} // namespace ostrel
